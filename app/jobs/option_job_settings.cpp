/*
 * Answers the jobs' settings from the options dialog while OptionForm() exists, and from fallback_
 * when it does not. Most booleans are the dialog's check boxes, found through BoxOf. Archive-files
 * and quick-save read the dialog's stored flags, and show-files is on when either its flag or its
 * box is. SetValue writes the same controls Value reads for most settings. The completion sounds
 * map onto the dialog's completion events.
 */
#include "jobs/option_job_settings.h"

#include <QCheckBox>
#include <QSpinBox>

#include "settings/completion_sound.h"
#include "settings/option_form.h"

namespace melvaro {

namespace {

// The options dialog's box of a setting.
QCheckBox* BoxOf(TOptionForm& form, TJobSetting setting) {
  // Every enumerator has a box, so the nullptr below is reached only for a value outside the
  // enumeration.
  switch (setting) {
    case TJobSetting::AutoEjectNoDisc:
      return form.cbAutoEjectNoDisc;
    case TJobSetting::AutoEjectDone:
      return form.cbAutoEjectDone;
    case TJobSetting::ExitProgram:
      return form.cbExitProgram;
    case TJobSetting::CloseComputer:
      return form.cbCloseComputer;
    case TJobSetting::CloseDisc:
      return form.cbCloseDisc;
    case TJobSetting::TestWrite:
      return form.cbTestWrite;
    case TJobSetting::Bootable:
      return form.cbBootable;
    case TJobSetting::ShowFiles:
      return form.cbShowFiles;
    case TJobSetting::ArchiveFiles:
      return form.cbArchiveFiles;
    case TJobSetting::QuickSaveIso:
      return form.cbQuickSaveISO;
    case TJobSetting::Verify:
      return form.cbVerify;
    case TJobSetting::IsoChecksum:
      return form.cbIsoChecksum;
    case TJobSetting::AudioTestWrite:
      return form.cbAudioTestWrite;
    case TJobSetting::AudioBurnProof:
      return form.cbBurnProof;
    case TJobSetting::AudioJoliet:
      return form.cbAudioJoliet;
    case TJobSetting::AudioDiscAtOnce:
      return form.cbAudioDiscAtOnce;
    case TJobSetting::AudioCdText:
      return form.cbAudioCdText;
  }
  return nullptr;
}

}  // namespace

bool TOptionJobSettings::Value(TJobSetting setting) const {
  TOptionForm* form = OptionForm();
  if (!form) return fallback_.Value(setting);
  // The flags set by the dialog's creation and OK, the other settings live.
  switch (setting) {
    case TJobSetting::ArchiveFiles:
      return form->ArchiveOnly();
    case TJobSetting::QuickSaveIso:
      return form->QuickSaveImage();
    case TJobSetting::ShowFiles:
      // Show-files is on when either source is on, so a checked box counts even while the flag is
      // off.
      return form->ShowFilesFirst() || form->cbShowFiles->isChecked();
    default:
      break;
  }
  QCheckBox* box = BoxOf(*form, setting);
  return box ? box->isChecked() : fallback_.Value(setting);
}

void TOptionJobSettings::SetValue(TJobSetting setting, bool value) {
  TOptionForm* form = OptionForm();
  if (!form) {
    fallback_.SetValue(setting, value);
    return;
  }
  // The show-files setting is the flag or the box: both follow, or it could never be
  // switched off while the flag is set.
  if (setting == TJobSetting::ShowFiles) form->SetShowFilesFirst(value);
  if (QCheckBox* box = BoxOf(*form, setting)) box->setChecked(value);
}

int TOptionJobSettings::AudioPauseSeconds() const {
  TOptionForm* form = OptionForm();
  // The pause comes from the dialog's spin box as it stands now, not from a stored copy.
  return form ? form->seAudioPause->value() : fallback_.AudioPauseSeconds();
}

QString TOptionJobSettings::BootImage() const {
  TOptionForm* form = OptionForm();
  return form ? form->BootImagePath() : fallback_.BootImage();
}

uint8_t TOptionJobSettings::SessionToImport() const {
  TOptionForm* form = OptionForm();
  return form ? form->ImportSessionNumber() : fallback_.SessionToImport();
}

void TOptionJobSettings::PlayCompletionSound(TCompletionSound sound) {
  if (!OptionForm()) {
    fallback_.PlayCompletionSound(sound);
    return;
  }
  // Burning and erasing map to their own events. Every other value, which is BuildIsoDone, maps to
  // the image-build event.
  melvaro::PlayCompletionSound(sound == TCompletionSound::BurningDone ? TCompletionEvent::Burning
                               : sound == TCompletionSound::ErasingDone
                                   ? TCompletionEvent::Erasing
                                   : TCompletionEvent::ImageBuild);
}

void TOptionJobSettings::ShowOptions() {
  // Without the dialog this does nothing; fallback_ is not consulted here.
  if (TOptionForm* form = OptionForm()) form->ShowOptions();
}

}  // namespace melvaro
