// TBurningForm as the view of its disc job: the job's lines, size and end shown, the
// progress timer, and the after-job actions.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <limits>

#include "burner/disc_burner.h"
#include "common/burning_rows.h"
#include "common/button_caption.h"
#include "jobs/burning_form.h"
#include "jobs/disc_job.h"
#include "jobs/erase_form.h"
#include "jobs/erase_job.h"
#include "jobs/job_host.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "platform/dispatcher.h"
#include "platform/prompter.h"

namespace melvaro {

namespace {

// Bytes shown as mebibytes with two decimals in the default locale, with group separators forced
// on: 2,097,152 bytes gives "2.00 MB".
QString Megabytes(int64_t bytes) {
  QLocale grouped;
  grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
  return grouped.toString(static_cast<double>(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// part / whole x 100, rounded halves to even; 0 for an empty whole.
int Percent(int64_t part, int64_t whole) {
  return whole <= 0 ? 0 : static_cast<int>(RoundHalfEven(part * 100, whole));
}

// Scales the elapsed time by what is left of the percentage: 30 s elapsed at 25% gives 30 × 75 /
// 25 = 90 s remaining. Callers pass only a nonzero percent.
int Remaining(int elapsed, int percent) {
  return static_cast<int>(RoundHalfEven(int64_t{elapsed} * (100 - percent), percent));
}

void SetBarHint(QProgressBar* bar, QWidget* panel, int percent) {
  const QString hint = QString::number(percent) + QLatin1Char('%');
  bar->setToolTip(hint);
  panel->setToolTip(hint);
}

}  // namespace

void TBurningForm::ConnectDiscJob() {
  TDiscJob& job = *discJob_;
  job.QuestionParent = this;
  // The form's own Wait hook is looked up on each call, so it may be set after this connection;
  // with none set, the wait does nothing.
  job.Wait = [this](int milliseconds) {
    if (Wait) Wait(milliseconds);
  };
  // With no layout hook set the burn goes ahead, as if the user had accepted the layout.
  job.ShowLayoutBeforeBurn = [this] {
    return ShowLayoutBeforeBurn ? ShowLayoutBeforeBurn(this) : true;
  };
  connect(&job, &TDiscJob::Line, this,
          [this](const QString& text, const QColor& colour, bool timed) {
            if (timed) {
              AddTimedLine(text, colour);
            } else {
              AddLogLine(text, colour);
            }
          });
  connect(&job, &TDiscJob::Laid, this, [this](int64_t blocks) {
    ui_.pcd->setMaximum(static_cast<int>(blocks));
    // The size label counts 2048 bytes per block.
    ui_.lSize->setText(Megabytes(blocks * 2048));
  });
  connect(&job, &TDiscJob::DeviceBuffer, this,
          [this](uint32_t bytes) { ui_.pHBuf->setMaximum(static_cast<int>(bytes)); });
  // While the job writes, the main window takes nothing.
  connect(&job, &TDiscJob::WritingStarted, this, [this] {
    ticker_->Start();
    main_.HostWindow().setEnabled(false);
  });
  connect(&job, &TDiscJob::Finalizing, this, &TBurningForm::ShowFinalizing);
  connect(&job, &TDiscJob::Ending, this, [this] {
    ticker_->Stop();
    main_.HostWindow().setEnabled(true);
    UpdateProgress();
  });
  connect(&job, &TDiscJob::Finished, this, &TBurningForm::DiscJobFinished);
}

TDiscJobRequest TBurningForm::DiscRequest() const {
  TDiscJobRequest request;
  request.kind = job_.Kind;
  request.writeSpeed = ChosenWriteSpeed();
  request.importSession = settings_.SessionToImport();
  switch (job_.Kind) {
    case TJobKind::BuildImage:
      request.imagePath = ui_.edtISO->text();
      request.quickBuild = ui_.chkQuick->isChecked();
      request.checksumFile = ui_.cChecksum->isChecked();
      break;
    case TJobKind::BurnImage:
      request.imagePath = job_.SourceImagePath;
      request.verify = ui_.cVerify->isChecked();
      break;
    case TJobKind::DataDisc:
      request.showLayout = settings_.Value(TJobSetting::ShowFiles) || ui_.cShowFiles->isChecked();
      request.verify = ui_.cVerify->isChecked();
      break;
    case TJobKind::AudioCd:
    case TJobKind::Erase:
      break;
  }
  return request;
}

void TBurningForm::DiscJobFinished(const TDiscJobEnd& end) {
  ticker_->Stop();
  main_.HostWindow().setEnabled(true);
  ui_.btnAbort->setVisible(false);
  // A job counts as failed when nothing was written or an error was reported; saving the image is
  // offered only on success.
  const bool failed = !end.written || !end.error.isEmpty();
  ui_.btnSaveISO->setEnabled(!failed);
  // Closing the track stays possible after a failure when the disc's last session was left open.
  ui_.btnCloseTrack->setEnabled(!failed || end.unfinishedSession);
  if (failed) SetCaption(*ui_.btnEject, tr("Discard"));
  ui_.btnEject->setEnabled(true);
  job_.UnfinishedSession = end.unfinishedSession;
  if (end.written) AddLogLine(QString(), log_colour::White);
  DeleteAutorunFiles();
  ReleaseDrive();
  // Exit and power-off run only after something was written, and only after the drive is released.
  if (end.written) ExitAndPowerOff();
}

// Each call counts one second; the first call, made with the counter at zero, logs the start line.
void TBurningForm::UpdateProgress() {
  if (job_.ElapsedSeconds == 0) AddTimedLine(QStringLiteral(" Start burning."), log_colour::Blue);
  ++job_.ElapsedSeconds;
  TDiscBurner& burner = Burner();
  // During an erase the ticks serve the erase dialog alone; the disc-job fields below are left
  // untouched.
  if (burner.Erasing()) {
    if (TEraseForm* erase = EraseForm()) {
      const int p = erase->Job().Progress();
      if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
      erase->ShowProgress(p, job_.ElapsedSeconds, job_.RemainingSeconds);
    }
    return;
  }
  if (details_ && details_->isVisible()) RefreshDetails();
  if (job_.Kind != TJobKind::AudioCd) {
    const TDiscJobProgress now = discJob_->Progress();
    const int64_t written = now.bytesWritten;
    ui_.labFinished->setText(Megabytes(written));
    const int cache = now.cachePercent;
    ui_.pBuf->setValue(cache);
    SetBarHint(ui_.pBuf, ui_.panBuf, cache);
    // The written bytes become 2048-byte blocks, clamped to the size Laid set: 5,000 blocks
    // written of 4,000 keeps the bar at 4,000.
    ui_.pcd->setValue(static_cast<int>(std::min<int64_t>(written / 2048, ui_.pcd->maximum())));
    const int p = Percent(written / 2048, ui_.pcd->maximum());
    ui_.labProgress->setText(QString::number(p) + QLatin1Char('%'));
    const uint32_t size = now.deviceBufferSize;
    const uint32_t free = now.deviceBufferFree;
    // Skipped when free exceeds size, since the unsigned difference would wrap around.
    if (size >= free) {
      const int used = static_cast<int>(size - free);
      ui_.pHBuf->setValue(std::min(used, ui_.pHBuf->maximum()));
      if (ui_.pHBuf->maximum() != 0)
        SetBarHint(ui_.pHBuf, ui_.panHBuf, Percent(used, ui_.pHBuf->maximum()));
    }
    if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
  } else {
    // No progress is shown until the track and track-count figures are known, which also keeps the
    // divisions below away from zero.
    if (job_.TrackBlocksToWrite <= 0 || job_.AudioTrackCount <= 0) return;
    const int q = Percent(job_.TrackBlocksWritten, job_.TrackBlocksToWrite);
    // ((CurrentTrack - 1) + q / 100) / AudioTrackCount x 100, in whole numbers.
    const int p = static_cast<int>(
        RoundHalfEven(int64_t{job_.CurrentTrack - 1} * 100 + q, job_.AudioTrackCount));
    // Audio progress is a plain percentage: track 2 of 4 half written gives q = 50 and p = (100 +
    // 50) / 4 = 37.5, rounded to 38.
    ui_.pcd->setMaximum(100);
    ui_.pcd->setValue(std::clamp(p, 0, 100));
    ui_.labProgress->setText(QString::number(p) + QLatin1Char('%'));
    if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
    // The total comes from the list's time cells, which a task file may make huge.
    const int64_t total =
        std::clamp<int64_t>(job_.TotalAudioSeconds, 0, std::numeric_limits<int64_t>::max() / 100);
    // The played time is the total scaled by p: 600 s at 38% shows 228 s.
    ui_.labFinished->setText(JobTimeText(RoundHalfEven(total * std::clamp(p, 0, 100), 100)));
  }
  ui_.labElapse->setText(JobTimeText(job_.ElapsedSeconds));
  ui_.labRemain->setText(JobTimeText(job_.RemainingSeconds));
}

void TBurningForm::ShowFinalizing() {
  ui_.pcd->setValue(ui_.pcd->maximum());
  ui_.labFinished->setText(ui_.lSize->text());
}

void TBurningForm::FinalizingTrack() {
  ShowFinalizing();
  AddTimedLine(QStringLiteral(" Finalizing track...Please wait."), log_colour::Blue);
}

// Each action needs both its setting and its hook; the program-exit hook is called before the
// power-off hook.
void TBurningForm::ExitAndPowerOff() {
  if (settings_.Value(TJobSetting::ExitProgram) && ExitProgram) ExitProgram();
  if (settings_.Value(TJobSetting::CloseComputer) && PowerOff) PowerOff();
}

}  // namespace melvaro
