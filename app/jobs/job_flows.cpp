// TBurningForm: the three engine job flows, the progress timer and the engine's
// completion events with the after-job actions.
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
#include "jobs/burning_form.h"
#include "jobs/erase_form.h"
#include "jobs/job_host.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "platform/dispatcher.h"
#include "platform/prompter.h"

namespace melvaro {

namespace {

QString Megabytes(int64_t bytes) {
  QLocale grouped;
  grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
  return grouped.toString(static_cast<double>(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// part / whole x 100, rounded halves to even; 0 for an empty whole.
int Percent(int64_t part, int64_t whole) {
  return whole <= 0 ? 0 : static_cast<int>(RoundHalfEven(part * 100, whole));
}

int Remaining(int elapsed, int percent) {
  return static_cast<int>(RoundHalfEven(int64_t{elapsed} * (100 - percent), percent));
}

void SetBarHint(QProgressBar* bar, QWidget* panel, int percent) {
  const QString hint = QString::number(percent) + QLatin1Char('%');
  bar->setToolTip(hint);
  panel->setToolTip(hint);
}

}  // namespace

// A disc job that must not start: the log says why and Discard takes the user back.
void TBurningForm::StopBeforeWriting(const QString& reason) {
  ticker_->Stop();
  main_.HostWindow().setEnabled(true);
  if (!reason.isEmpty()) AddTimedLine(QLatin1Char(' ') + reason, log_colour::Red);
  ui_.btnAbort->setVisible(false);
  ui_.btnSaveISO->setEnabled(false);
  ui_.btnCloseTrack->setEnabled(false);
  ui_.btnEject->setText(tr("Discard"));
  ui_.btnEject->setEnabled(true);
  Burner().Compilation().ClearCompilation(kJobCapacities);
  DeleteAutorunFiles();
  ReleaseDrive();
}

bool TBurningForm::FillJobCompilation(uint8_t importSession) {
  Burner().Compilation().ClearCompilation(kJobCapacities);
  const bool filled = main_.FillCompilation(importSession);
  if (importSession != 0 && Burner().Compilation().ImportedSession != 0)
    AddTimedLine(QStringLiteral(" Import session #") +
                     QString::number(Burner().Compilation().ImportedSession) +
                     QStringLiteral(" done."),
                 log_colour::Green);
  return filled;
}

void TBurningForm::RunBuildImageJob() {
  TDiscBurner& burner = Burner();
  ticker_->Start();
  FillJobCompilation(settings_.SessionToImport());
  if (burner.Compilation().DirectoryCount() == 0 && burner.Compilation().FileCount() == 0) {
    StopBeforeWriting(tr("Nothing was added to the .ISO file."));
    return;
  }
  AddTimedLine(QStringLiteral(" Add files / dirs to .ISO done."), log_colour::Green);
  Wait(0);
  AddTimedLine(QStringLiteral(" Start building .ISO file"), log_colour::Blue);
  main_.HostWindow().setEnabled(false);
  burner.LayoutImage(true);
  ui_.pcd->setMaximum(static_cast<int>(burner.Compilation().ImageBlocks()));
  ui_.lSize->setText(Megabytes(burner.Compilation().ImageBlocks() * 2048));
  const std::string fileName = burner.ISOFileName;
  try {
    burner.BuildImage(fileName, ui_.chkQuick->isChecked());
  } catch (const std::exception& failure) {
    // The direct build reports a file it cannot read or write by throwing.
    WriteDone(QString::fromLocal8Bit(failure.what()));
  }
}

void TBurningForm::RunBurnImageJob() {
  TDiscBurner& burner = Burner();
  uint32_t length = 0;
  uint32_t free = 0;
  burner.ReadBufferCapacity(length, free);
  ui_.pHBuf->setMaximum(static_cast<int>(length));
  ticker_->Start();
  AddTimedLine(
      QStringLiteral(" Start burning .ISO Image on ") + QString::fromStdString(burner.DeviceName()),
      log_colour::Blue);
  main_.HostWindow().setEnabled(false);
  AddLogLine(QStringLiteral(">>> Smart-Burn Actived"), log_colour::Green);
  AddLogLine(QStringLiteral(">>> Burn-Proof Actived"), log_colour::Green);
  // The chosen speed applies to image burns too ("Max": the fastest).
  burner.SetWriteSpeed(ChosenWriteSpeed());
  burner.BurnImage(job_.SourceImagePath.toStdString());
  ui_.pcd->setMaximum(static_cast<int>(burner.Compilation().ImageBlocks()));
}

void TBurningForm::RunBurnDataDiscJob() {
  TDiscBurner& burner = Burner();
  uint32_t length = 0;
  uint32_t free = 0;
  burner.ReadBufferCapacity(length, free);
  ui_.pHBuf->setMaximum(static_cast<int>(length));
  if (ui_.cbspeed->currentIndex() < 0 && ui_.cbspeed->count() > 0) ui_.cbspeed->setCurrentIndex(0);
  burner.SetWriteSpeed(ChosenWriteSpeed());
  Wait(0);
  // A burn that does not import the disc's files hides them behind the new session:
  // asked first when the disc holds any and takes more.
  uint8_t importSession = settings_.SessionToImport();
  if (importSession == 0 && burner.VolumeBlocks() > 0 && burner.FreeBlocks() > 0 &&
      Prompter().MessageBox(this,
                            tr("The disc already holds files. A new session without them hides "
                               "them from most readers.\n\nImport the last session so that "
                               "they stay on the disc?"),
                            tr("Query"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Question) == QMessageBox::Yes)
    importSession = 255;
  FillJobCompilation(importSession);
  AddTimedLine(QStringLiteral(" Add files / dirs to CD(DVD) done."), log_colour::Green);
  Wait(0);
  if (burner.Compilation().DirectoryCount() == 0 && burner.Compilation().FileCount() == 0) {
    StopBeforeWriting(tr("Nothing was added to the disc."));
    return;
  }
  if (settings_.Value(TJobSetting::ShowFiles) || ui_.cShowFiles->isChecked()) {
    if (ShowLayoutBeforeBurn && !ShowLayoutBeforeBurn(this)) {
      StopBeforeWriting(tr("Burning cancelled before it started."));
      return;
    }
  }
  burner.BurnPreparing = true;
  burner.LayoutImage(false);
  burner.BurnPreparing = false;
  ui_.pcd->setMaximum(static_cast<int>(burner.Compilation().ImageBlocks()));
  ui_.lSize->setText(Megabytes(burner.Compilation().ImageBlocks() * 2048));
  // The list's size leaves out the file system; the laid-out image must fit the disc. A
  // disc without a free block (closed or full) takes nothing.
  const uint32_t room = burner.FreeBlocks();
  if (burner.Compilation().ImageBlockCount > int64_t{room}) {
    const QString text =
        QStringLiteral("The space of the disc in not enough, please insert another disc.");
    Inform(text);
    StopBeforeWriting(text);
    return;
  }
  ticker_->Start();
  AddTimedLine(
      QStringLiteral(" Start burning CD(DVD) on ") + QString::fromStdString(burner.DeviceName()),
      log_colour::Blue);
  AddLogLine(QStringLiteral(">>> Smart-Burn Actived"), log_colour::Green);
  AddLogLine(QStringLiteral(">>> Burn-Proof Actived"), log_colour::Green);
  AddTimedLine(QStringLiteral(" It costs about 30 seconds to prepare and lead-in before burning. "
                              "Please wait."),
               log_colour::Blue);
  main_.HostWindow().setEnabled(false);
  burner.BurnCompilation();
}

void TBurningForm::UpdateProgress() {
  if (job_.ElapsedSeconds == 0) AddTimedLine(QStringLiteral(" Start burning."), log_colour::Blue);
  ++job_.ElapsedSeconds;
  TDiscBurner& burner = Burner();
  if (burner.Erasing()) {
    if (TEraseForm* erase = EraseForm()) {
      const int p = burner.EraseProgress();
      if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
      erase->ShowProgress(p, job_.ElapsedSeconds, job_.RemainingSeconds);
    }
    return;
  }
  if (details_ && details_->isVisible()) RefreshDetails();
  if (job_.Kind != TJobKind::AudioCd) {
    const int64_t written = burner.BytesWritten();
    ui_.labFinished->setText(Megabytes(written));
    const int cache = burner.CacheFillPercent();
    ui_.pBuf->setValue(cache);
    SetBarHint(ui_.pBuf, ui_.panBuf, cache);
    ui_.pcd->setValue(static_cast<int>(std::min<int64_t>(written / 2048, ui_.pcd->maximum())));
    const int p = Percent(written / 2048, ui_.pcd->maximum());
    ui_.labProgress->setText(QString::number(p) + QLatin1Char('%'));
    const uint32_t size = burner.DeviceBufferSize();
    const uint32_t free = burner.DeviceFreeBufferSize();
    if (size >= free) {
      const int used = static_cast<int>(size - free);
      ui_.pHBuf->setValue(std::min(used, ui_.pHBuf->maximum()));
      if (ui_.pHBuf->maximum() != 0)
        SetBarHint(ui_.pHBuf, ui_.panHBuf, Percent(used, ui_.pHBuf->maximum()));
    }
    if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
  } else {
    if (job_.TrackBlocksToWrite <= 0 || job_.AudioTrackCount <= 0) return;
    const int q = Percent(job_.TrackBlocksWritten, job_.TrackBlocksToWrite);
    // ((CurrentTrack - 1) + q / 100) / AudioTrackCount x 100, in whole numbers.
    const int p = static_cast<int>(
        RoundHalfEven(int64_t{job_.CurrentTrack - 1} * 100 + q, job_.AudioTrackCount));
    ui_.pcd->setMaximum(100);
    ui_.pcd->setValue(std::clamp(p, 0, 100));
    ui_.labProgress->setText(QString::number(p) + QLatin1Char('%'));
    if (p != 0) job_.RemainingSeconds = Remaining(job_.ElapsedSeconds, p);
    // The total comes from the list's time cells, which a task file may make huge.
    const int64_t total =
        std::clamp<int64_t>(job_.TotalAudioSeconds, 0, std::numeric_limits<int64_t>::max() / 100);
    ui_.labFinished->setText(JobTimeText(RoundHalfEven(total * std::clamp(p, 0, 100), 100)));
  }
  ui_.labElapse->setText(JobTimeText(job_.ElapsedSeconds));
  ui_.labRemain->setText(JobTimeText(job_.RemainingSeconds));
}

void TBurningForm::FinalizingTrackOnMainThread() {
  TDiscBurner& burner = Burner();
  if (burner.Dispatcher) {
    burner.Dispatcher->Invoke([this] { FinalizingTrack(); });
  } else {
    FinalizingTrack();
  }
}

void TBurningForm::FinalizingTrack() {
  ui_.pcd->setValue(ui_.pcd->maximum());
  ui_.labFinished->setText(ui_.lSize->text());
  AddTimedLine(QStringLiteral(" Finalizing track...Please wait."), log_colour::Blue);
}

void TBurningForm::WriteDone(const QString& error) {
  TDiscBurner& burner = Burner();
  ticker_->Stop();
  main_.HostWindow().setEnabled(true);
  UpdateProgress();
  const TJobKind kind = job_.Kind;
  if (kind != TJobKind::BuildImage) {
    if (settings_.Value(TJobSetting::CloseDisc)) {
      AddLogLine(QStringLiteral(">>> Disc Closed -> This disc can not be add files or folders in "
                                "next burning. (rewritable disc should be erased before next "
                                "burning)You can change this setting in Options"),
                 log_colour::Green);
    } else {
      AddLogLine(QStringLiteral(">>> Disc not Closed -> This disc can be read and burned in all "
                                "CD(DVD) RW drives but maybe not in some CD-Rom drives.You can "
                                "change this setting in Options"),
                 log_colour::Green);
    }
  }
  ui_.btnAbort->setVisible(false);
  if (!error.isEmpty()) {
    AddTimedLine(QStringLiteral(" Burn MP3 CD Process done with error"), log_colour::Red);
    AddTimedLine(QLatin1Char(' ') + error, log_colour::Red);
    ui_.btnSaveISO->setEnabled(false);
    ui_.btnCloseTrack->setEnabled(false);
    ui_.btnEject->setText(tr("Discard"));
    ui_.btnEject->setEnabled(true);
    // An interrupted write can leave the session open: the disc then takes nothing and
    // many readers do not read it, until the session is closed.
    if (kind != TJobKind::BuildImage && (burner.UnfinishedSession() || burner.SessionLeftOpen())) {
      job_.UnfinishedSession = true;
      AddTimedLine(QStringLiteral(" The disc holds an unfinished session from an interrupted "
                                  "burn. Close Track closes it, so that the disc can be read "
                                  "and take a further session."),
                   log_colour::Red);
      ui_.btnCloseTrack->setEnabled(true);
    }
  } else {
    AddTimedLine(QStringLiteral(" Burn MP3 CD Process done"), log_colour::Green);
    ui_.btnSaveISO->setEnabled(true);
    ui_.btnCloseTrack->setEnabled(true);
    ui_.btnEject->setEnabled(true);
  }
  if (error.isEmpty() && settings_.Value(TJobSetting::AutoEjectDone) &&
      (kind == TJobKind::DataDisc || kind == TJobKind::BurnImage))
    burner.EjectDisc();
  if (settings_.Value(TJobSetting::ArchiveFiles)) burner.Compilation().ClearArchiveBits();
  burner.Compilation().ClearCompilation(kJobCapacities);
  if (kind == TJobKind::DataDisc) {
    settings_.PlayCompletionSound(TCompletionSound::BurningDone);
  } else if (kind == TJobKind::BuildImage) {
    settings_.PlayCompletionSound(TCompletionSound::BuildIsoDone);
  }
  AddLogLine(QString(), log_colour::White);
  DeleteAutorunFiles();
  ReleaseDrive();
  ExitAndPowerOff();
}

void TBurningForm::ExitAndPowerOff() {
  if (settings_.Value(TJobSetting::ExitProgram) && ExitProgram) ExitProgram();
  if (settings_.Value(TJobSetting::CloseComputer) && PowerOff) PowerOff();
}

}  // namespace melvaro
