/*
 * Maps each job kind to the title its dialog shows and to the two resources it needs: a drive, and
 * the engine's disc burner, which one job uses at a time. The job registry reads these to decide
 * which jobs may run together.
 */
#include "jobs/job_kind.h"

#include <QCoreApplication>

namespace melvaro {

QString JobTitle(TJobKind kind) {
  // The job dialog's and the erase dialog's titles, in their translation contexts.
  switch (kind) {
    case TJobKind::DataDisc:
      return QCoreApplication::translate("melvaro::TBurningForm", "Burn a MP3 disc");
    case TJobKind::BuildImage:
      return QCoreApplication::translate("melvaro::TBurningForm", "Build .ISO");
    case TJobKind::BurnImage:
      return QCoreApplication::translate("melvaro::TBurningForm", "Burn .ISO to CD");
    case TJobKind::AudioCd:
      return QCoreApplication::translate("melvaro::TBurningForm", "Burn a Audio CD");
    case TJobKind::Erase:
      return QCoreApplication::translate("melvaro::TEraseForm", "Erase Disc");
  }
  // Reached only for a value outside the enumeration; the title is then empty.
  return {};
}

bool UsesDrive(TJobKind kind) {
  return kind != TJobKind::BuildImage;
}

bool UsesDiscBurner(TJobKind kind) {
  return kind != TJobKind::AudioCd;
}

}  // namespace melvaro
