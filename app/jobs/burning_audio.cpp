// TBurningForm as the view of the Audio CD job: its set-up in the dialog, the checks and
// the progress page before it starts, its lines and figures shown, and its end.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "common/button_caption.h"
#include "jobs/audio_cd_job.h"
#include "jobs/burning_form.h"
#include "jobs/job_host.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "platform/prompter.h"

namespace melvaro {

// Every connection from the previous job to this form is dropped first, so a replaced job reaches
// the dialog no more. A null job leaves the dialog with none. The drive-report callback holds its
// own copy of the shared debug list, not `this`.
void TBurningForm::SetAudioJob(TAudioCdBurn* job) {
  if (audioJob_) disconnect(audioJob_, nullptr, this, nullptr);
  audioJob_ = job;
  if (!job) return;
  job->SetDriveReports([lines = debugLines_](const std::string& report) {
    lines->Add(QTime::currentTime(), report);
  });
  connect(job, &TAudioCdBurn::Line, this,
          [this](const QString& text, const QColor& colour, bool timed) {
            if (timed) {
              AddTimedLine(text, colour);
            } else {
              AddLogLine(text, colour);
            }
          });
  connect(job, &TAudioCdBurn::DecodeProgress, this, &TBurningForm::ShowDecodeProgress);
  connect(job, &TAudioCdBurn::Caching, this, &TBurningForm::AudioCaching);
  // The track number is ignored; only the track's block count is kept, for the progress figures.
  connect(job, &TAudioCdBurn::TrackStarted, this,
          [this](int, int blocks) { job_.TrackBlocksToWrite = blocks; });
  connect(job, &TAudioCdBurn::TrackStatus, this, [this](int track, int blocks, int used) {
    job_.TrackBlocksWritten = blocks;
    job_.CurrentTrack = track;
    // Values are clamped to the bar's range, so a report of 120 on a 0–100 bar shows a full bar.
    ui_.pHBuf->setValue(std::clamp(used, ui_.pHBuf->minimum(), ui_.pHBuf->maximum()));
  });
  connect(job, &TAudioCdBurn::ReadBuffer, this, [this](int used) {
    ui_.pBuf->setValue(std::clamp(used, ui_.pBuf->minimum(), ui_.pBuf->maximum()));
  });
  // The ticker starts only once writing begins; from then on it calls UpdateProgress on each tick.
  connect(job, &TAudioCdBurn::WritingStarted, this, [this](int tracks) {
    job_.AudioTrackCount = tracks;
    ticker_->Start();
  });
  connect(job, &TAudioCdBurn::Finished, this, &TBurningForm::AudioJobFinished);
}

// Returns without an audio job. A drive the writer refuses is stored as -1, which StartAudioCd
// rejects. The first speed entry is preselected.
void TBurningForm::PrepareAudioJob() {
  if (!audioJob_) return;
  const int index = main_.ChosenDriveIndex();
  job_.SelectedAudioDrive = audioJob_->SelectDrive(index) ? index : -1;
  QComboBox& list = *ui_.cbspeed;
  list.clear();
  list.addItems(audioJob_->SpeedEntries());
  list.setCurrentIndex(0);
}

void TBurningForm::StartAudioCd() {
  if (!audioJob_) return;
  // Start is disabled at once so a second click cannot start a second job. Each refusal enables it
  // again.
  ui_.btnStartBurn->setEnabled(false);
  // A check that fails leaves the set-up page, ready for another Start.
  const auto refuse = [this](const QString& text) {
    Prompter().MessageBox(this, text, QStringLiteral("Information"));
    ui_.btnStartBurn->setEnabled(true);
  };
  if (job_.SelectedAudioDrive == -1)
    return refuse(QStringLiteral("A drive is not selected or does not exist."));
  if (const QString refusal = audioJob_->Refusal(); !refusal.isEmpty()) return refuse(refusal);
  AddLogLine(QStringLiteral(">>> Detecting disc done"), log_colour::Green);
  ui_.btnCancel->setVisible(false);
  ui_.btnSaveISO->setEnabled(false);
  ui_.btnCloseTrack->setEnabled(false);
  SetCaption(*ui_.btnEject, QStringLiteral("Eject && Done"));
  ui_.btnEject->setEnabled(false);
  ui_.btnAbort->setVisible(true);
  ui_.gpbPreference->setVisible(false);
  ui_.gpbOption->setVisible(false);
  ui_.gpbProgress->setVisible(true);
  for (QLabel* l : {ui_.lSize, ui_.labFinished, ui_.labElapse, ui_.labRemain, ui_.labProgress})
    l->clear();
  ui_.gpbProgress->setTitle(QStringLiteral("Progress and Log - Burning ") + ui_.edtLabel->text());
  WriteJobHeader(QStringLiteral(" Initialize ASPI successfully."));
  job_.Running = true;
  job_.ElapsedSeconds = 0;
  job_.RemainingSeconds = 0;
  // When the drive lacks Burn-Proof, the box is unchecked, so request.burnProof becomes false. The
  // uncheck also runs BoxChanged, which saves AudioBurnProof as false.
  if (audioJob_->BurnProofSupported()) {
    ui_.BurnProof0->setEnabled(true);
  } else {
    ui_.BurnProof0->setEnabled(false);
    ui_.BurnProof0->setChecked(false);
    ui_.BurnProof0->setText(QStringLiteral("Use Burn-Proof (Drive not support)"));
  }
  job_.TotalAudioSeconds = main_.TotalTime();
  ui_.lSize->setText(JobTimeText(job_.TotalAudioSeconds));
  // The request is a snapshot of the controls and the main window's track list at this moment;
  // later edits do not reach the running job.
  TAudioCdRequest request;
  request.files = main_.TrackFiles();
  request.speedEntry = ui_.cbspeed->currentText();
  request.testWrite = ui_.TestWrite0->isChecked();
  request.burnProof = ui_.BurnProof0->isChecked();
  request.joliet = ui_.Joliet0->isChecked();
  request.discAtOnce = ui_.DiscAtOnce0->isChecked();
  request.cdText = ui_.CdText0->isChecked();
  request.pauseSeconds = settings_.AudioPauseSeconds();
  request.text = main_.DiscText();
  request.questionParent = this;
  audioJob_->Start(request);
}

// The caching of a track: a line of its own the first time, then the same line again.
void TBurningForm::AudioCaching(int track, double percent) {
  const auto rounded = static_cast<int64_t>(std::nearbyint(percent));
  const QString head = QStringLiteral(" Caching and Processing Track #") + QString::number(track) +
                       QStringLiteral(" - ");
  const QString mark = QLatin1Char('#') + QString::number(track);
  const QTime now = Now ? Now() : QTime::currentTime();
  if (!logLines_.isEmpty() && logLines_.last().first.contains(mark))
    ReplaceLastLogLine(TimedLogLine(now, head + QString::number(rounded) + QLatin1Char('%')),
                       logLines_.last().second);
  else
    AddTimedLine(head + QString::number(static_cast<double>(rounded), 'f', 1) + QLatin1Char('%'),
                 log_colour::Blue);
}

// The teardown runs however the job ended. Close Track is enabled after a write or when a session
// stays open. A job that wrote nothing gets the "Discard" caption and returns before eject, sound
// and power-off.
void TBurningForm::AudioJobFinished(bool written, bool unfinishedSession) {
  ui_.pHBuf->setValue(0);
  main_.HostWindow().setEnabled(true);
  ticker_->Stop();
  ui_.btnAbort->setVisible(false);
  ui_.btnSaveISO->setEnabled(written);
  ui_.btnCloseTrack->setEnabled(written || unfinishedSession);
  job_.UnfinishedSession = unfinishedSession;
  if (!written) SetCaption(*ui_.btnEject, tr("Discard"));
  ui_.btnEject->setEnabled(true);
  ReleaseDrive();
  if (!written) return;
  if (ui_.Eject0->isChecked()) audioJob_->Eject();
  settings_.PlayCompletionSound(TCompletionSound::BurningDone);
  // An empty white line separates the finished job in the log.
  AddLogLine(QString(), log_colour::White);
  ExitAndPowerOff();
}

}  // namespace melvaro
