/*
 * Wraps one erase or BD-RE format on the host's burner. The constructor points the burner's single
 * erase-done callback at this job and the destructor clears it, so a later TEraseJob on the same
 * burner replaces this job's callback. SelectDrive must run first: it stores the request that
 * Erasable and Start read. Start sets running_, and the burner's callback leads to EraseDone,
 * which clears running_, plays the completion sound, may eject the disc and emits Finished.
 */
#include "jobs/erase_job.h"

#include "burner/disc_burner.h"
#include "jobs/job_host.h"
#include "jobs/job_settings.h"

namespace melvaro {

TEraseJob::TEraseJob(TJobHost& host, TJobSettings& settings, QObject* parent)
    : QObject(parent), host_(host), settings_(settings) {
  host_.Burner().OnEraseDone = [this](TSCSIDevice*, bool withError) { EraseDone(withError); };
}

TEraseJob::~TEraseJob() {
  host_.Burner().OnEraseDone = nullptr;
}

bool TEraseJob::SelectDrive(const TEraseRequest& request, QString* refusal) {
  request_ = request;
  TDiscBurner& burner = host_.Burner();
  burner.SelectDevice(request.drive.toStdString());
  if (burner.TestUnitReady(5000)) return true;
  const char letter = burner.DriveLetter();
  // The letter is included only when it is A to Z; otherwise the text starts "Drive : is not
  // ready".
  if (refusal)
    *refusal = QStringLiteral("Drive ") +
               (letter >= 'A' && letter <= 'Z' ? QString(QLatin1Char(letter)) : QString()) +
               QStringLiteral(": is not ready. Please insert a rewritable disc into it first.");
  return false;
}

bool TEraseJob::Erasable() const {
  TDiscBurner& burner = host_.Burner();
  if (request_.bdWithoutSpares) return burner.MediumKind() == kKindBdRe;
  // A DVD-RAM is not blanked, but a quick erase formats it anew.
  return burner.IsErasable() || (request_.quick && burner.MediumKind() == kKindDvdRam);
}

bool TEraseJob::Start() {
  TDiscBurner& burner = host_.Burner();
  burner.SetWriteSpeed(request_.eraseSpeed);
  running_ = true;
  // The erase mode is passed as 1 for quick and 0 for full.
  const bool started = request_.bdWithoutSpares
                           ? burner.StartBdFormat(TSCSIDevice::TBdFormat::WithoutSpares, false)
                           : burner.StartErase(request_.quick ? 1 : 0);
  if (started) return true;
  running_ = false;
  return false;
}

void TEraseJob::Cancel() {
  host_.Burner().AbortOperation();
}

int TEraseJob::Progress() const {
  return host_.Burner().EraseProgress();
}

void TEraseJob::EraseDone(bool withError) {
  TDiscBurner& burner = host_.Burner();
  burner.AbortOperation();
  running_ = false;
  settings_.PlayCompletionSound(TCompletionSound::ErasingDone);
  if (settings_.Value(TJobSetting::AutoEjectDone)) burner.EjectDisc();
  Q_EMIT Finished(withError);
}

}  // namespace melvaro
