// TBurningForm: Start with the drive-wait loop and the three engine Start steps, and the
// buttons of the progress page.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "burner/disc_burner.h"
#include "burner/image_volume.h"
#include "common/button_caption.h"
#include "common/identity.h"
#include "jobs/audio_cd_job.h"
#include "jobs/burning_form.h"
#include "jobs/disc_job.h"
#include "jobs/job_host.h"
#include "jobs/job_registry.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "jobs/speed_list.h"
#include "platform/prompter.h"
#include "platform/worker.h"

namespace melvaro {

namespace {

// A drive letter outside 'A'..'Z' gives an empty string, so messages then read "Drive : is not
// ready".
QString Letter(TSCSIDevice& device) {
  const char letter = device.DriveLetter();
  return letter >= 'A' && letter <= 'Z' ? QString(QLatin1Char(letter)) : QString();
}

}  // namespace

void TBurningForm::EjectSequence() {
  Burner().EjectDisc();
}

// Start stays disabled for the whole wait. Each pass runs pending events, then tests the unit. A
// disc that is not ready leads to a Retry/Cancel question. Retry pauses 5000 ms and tests again.
// Cancel tells the user, re-enables Start and returns false. On success Start stays disabled,
// since the job proceeds.
bool TBurningForm::WaitForDrive() {
  ui_.btnStartBurn->setEnabled(false);
  TDiscBurner& burner = Burner();
  const QString letter = Letter(burner);
  for (;;) {
    // Lets pending events run before the blocking readiness test.
    Wait(0);
    if (burner.TestUnitReady(5000)) break;
    // With AutoEjectNoDisc set, the tray opens after each failed test.
    if (settings_.Value(TJobSetting::AutoEjectNoDisc)) EjectSequence();
    const QString text =
        QStringLiteral("Drive ") + letter +
        QStringLiteral(": is not ready. Please insert a writable disc.\n\r") +
        QStringLiteral(
            "If you have inserted the disc,please be patient and wait a few seconds "
            "for your drive to detect the disc. Then click button Retry");
    if (Prompter().MessageBox(this, text, QStringLiteral("Informaiton"),
                              QMessageBox::Retry | QMessageBox::Cancel,
                              QMessageBox::Warning) != QMessageBox::Retry) {
      Inform(QStringLiteral("Abort by user"));
      ui_.btnStartBurn->setEnabled(true);
      return false;
    }
    // Gives the drive time to detect a freshly inserted disc before the next test.
    Wait(5000);
  }
  AddLogLine(QStringLiteral(">>> Detecting disc done"), log_colour::Green);
  return true;
}

// Data disc and Audio CD jobs write to the main window's chosen drive, and a Burn .ISO job to the
// drive picked on its page. Build and Erase give an empty string.
QString TBurningForm::JobDrive() const {
  switch (job_.Kind) {
    case TJobKind::DataDisc:
    case TJobKind::AudioCd:
      return main_.ChosenDrive();
    case TJobKind::BurnImage:
      return ui_.cmbDriveISO->currentText();
    case TJobKind::BuildImage:
    case TJobKind::Erase:
      break;
  }
  return {};
}

// Registers the job with the registry, together with two callbacks: one cancels the job and one
// waits for it to end. The pointers and the job kind are captured now, so a later SetAudioJob does
// not change which job the callbacks reach.
bool TBurningForm::ClaimDrive(const QString& drive) {
  TDiscBurner* burner = &Burner();
  TDiscJob* disc = discJob_.get();
  TAudioCdBurn* audio = audioJob_;
  const bool audioJob = job_.Kind == TJobKind::AudioCd;
  return registry_.Claim(
      this, job_.Kind, drive,
      [this, disc, audio, audioJob] {
        // The job is marked as aborting before the cancel, as Abort does.
        job_.Aborting = true;
        if (audioJob && audio) {
          audio->Cancel();
        } else {
          disc->Cancel();
        }
      },
      [burner, audio, audioJob] {
        if (audioJob && audio) {
          audio->Wait();
        } else {
          burner->WaitForJob();
        }
      });
}

void TBurningForm::ReleaseDrive() {
  // Running is cleared before the release, so the dialog no longer counts the job as under way.
  job_.Running = false;
  registry_.Release(job_.Kind);
}

// Resets the per-job flags and the drive's report lines, claims the drive, and for the two kinds
// that write data waits for a ready disc. It then runs the kind's start step. Each step that stops
// on a failed check returns before ShowRunning sets Running, so the release at the end frees the
// claim. For example, an empty .ISO name in a Build job informs the user and then releases.
void TBurningForm::Start() {
  const TJobKind kind = job_.Kind;
  job_.Aborting = false;
  job_.UnfinishedSession = false;
  debugLines_->Clear();
  // The drive is claimed before anything is sent to it.
  if (!ClaimDrive(JobDrive())) return;
  // A Burn .ISO job waits for the drive it writes to, as a Burn MP3 job does.
  if (kind == TJobKind::BurnImage && ui_.cmbDriveISO->currentIndex() >= 0)
    Burner().SelectDevice(ui_.cmbDriveISO->currentText().toStdString());
  if (kind == TJobKind::DataDisc || kind == TJobKind::BurnImage) {
    if (!WaitForDrive()) {
      // Start returns here, before the release at the end, so the claim is freed on this path.
      ReleaseDrive();
      return;
    }
  }
  switch (kind) {
    case TJobKind::DataDisc:
      StartBurnDataDisc();
      break;
    case TJobKind::AudioCd:
      StartAudioCd();
      break;
    case TJobKind::BuildImage:
      StartBuildImage();
      break;
    case TJobKind::BurnImage:
      StartBurnImage();
      // A failed check leaves the set-up pages; the user can correct it and start again.
      if (!ui_.gpbProgress->isVisibleTo(this)) ui_.btnStartBurn->setEnabled(true);
      break;
    case TJobKind::Erase:
      break;
  }
  // A job that never got under way holds nothing.
  if (!job_.Running) registry_.Release(kind);
}

// The log is cleared. It then shows four navy lines (the main window's title and three publisher
// entries), followed by the step line and the ready line, both timed and green.
void TBurningForm::WriteJobHeader(const QString& stepLine) {
  ClearLog();
  for (const QString& line : {main_.HostWindow().windowTitle(), identity::PublisherName(),
                              identity::PublisherWebAddress(), identity::HomePageAddress()})
    AddLogLine(QStringLiteral(">>> ") + line, log_colour::Navy);
  AddTimedLine(stepLine, log_colour::Green);
  AddTimedLine(QStringLiteral(" Drive is ready."), log_colour::Green);
}

void TBurningForm::ShowNotReady(const QString& letter) {
  Prompter().MessageBox(this,
                        QStringLiteral("Drive ") + letter +
                            QStringLiteral(": is not ready. Please insert a writable disc into "
                                           "it first."),
                        QStringLiteral("Informaiton"));
  // With AutoEjectNoDisc set, the tray also opens after the message.
  if (settings_.Value(TJobSetting::AutoEjectNoDisc)) EjectSequence();
}

// Switches the dialog to the progress page for a running job. Cancel is hidden, the done button
// takes `doneCaption` and is disabled, and Abort is shown. A data-disc burn keeps Advance and
// Start visible. From here on Running is true, so Start keeps the drive claimed.
void TBurningForm::ShowRunning(const QString& caption, const QString& doneCaption, bool hideStart) {
  ui_.btnCancel->setVisible(false);
  if (hideStart) {
    ui_.btnAdvance->setVisible(false);
    ui_.btnStartBurn->setVisible(false);
  }
  ui_.btnSaveISO->setEnabled(false);
  ui_.btnCloseTrack->setEnabled(false);
  SetCaption(*ui_.btnEject, doneCaption);
  ui_.btnEject->setEnabled(false);
  ui_.btnAbort->setVisible(true);
  ui_.gpbPreference->setVisible(false);
  ui_.gpbOption->setVisible(false);
  ui_.gpbBurnISO->setVisible(false);
  ui_.gpbProgress->setVisible(true);
  ui_.gpbProgress->setTitle(caption);
  job_.Running = true;
}

// Needs a destination name and autorun files written (temp folder, then entries). The volume label
// goes into the compilation before the engine job starts, with counters reset.
void TBurningForm::StartBuildImage() {
  if (ui_.edtISO->text().isEmpty()) {
    Inform(QStringLiteral("Please enter path and name of the destination .ISO file."));
    ui_.edtISO->setFocus();
    return;
  }
  if (!WriteAutorunFiles()) return;
  Burner().Compilation().IdVolume = ui_.edtLabel->text().toStdString();
  ShowRunning(QStringLiteral("Progress and Log - Build .ISO"), tr("Done"), true);
  WriteJobHeader(QStringLiteral(" Initialize ASPI Successfully."));
  job_.ElapsedSeconds = 0;
  job_.RemainingSeconds = 0;
  discJob_->Start(DiscRequest());
}

void TBurningForm::StartBurnDataDisc() {
  // The temp folder is prepared before the drive is chosen. The autorun entries are written only
  // once the drive reports ready.
  if (!PrepareTempFolder()) return;
  TDiscBurner& burner = Burner();
  burner.SelectDevice(main_.ChosenDrive().toStdString());
  if (!burner.TestUnitReady(5000)) {
    ShowNotReady(Letter(burner));
    return;
  }
  if (!WriteAutorunEntries()) return;
  burner.Compilation().IdVolume = ui_.edtLabel->text().toStdString();
  ShowRunning(QStringLiteral("Progress and Log - Burning ") + ui_.edtLabel->text(),
              tr("Eject && Done"), false);
  // Clears the progress labels left from an earlier run.
  for (QLabel* label : {ui_.lSize, ui_.labFinished, ui_.labElapse, ui_.labRemain, ui_.labProgress})
    label->clear();
  WriteJobHeader(QStringLiteral(" Initialize ASPI successfully."));
  job_.ElapsedSeconds = 0;
  job_.RemainingSeconds = 0;
  // With nothing chosen, the first entry is selected. ChosenWriteSpeed gives 0 both for index 0
  // and for no selection.
  if (ui_.cbspeed->currentIndex() < 0 && ui_.cbspeed->count() > 0) ui_.cbspeed->setCurrentIndex(0);
  discJob_->Start(DiscRequest());
}

// The source must be an existing regular file. An unreadable image stops the job. An image with no
// volume is burnt only after a Yes from the user. Then the drive from the combo box is selected
// and tested, and the path is stored for DiscRequest.
void TBurningForm::StartBurnImage() {
  const QString source = ui_.edtSourceISO->text();
  if (source.isEmpty() || !QFileInfo(source).isFile()) {
    Inform(QStringLiteral("The source .ISO file you enter does not exist."));
    ui_.edtSourceISO->setFocus();
    return;
  }
  // A file that holds no file system is most likely not the image meant: burning it
  // would spend the disc for nothing.
  switch (FindImageVolume(source.toStdString())) {
    case TImageVolume::Unreadable:
      Inform(QStringLiteral("The source .ISO file you enter can not be read."));
      ui_.edtSourceISO->setFocus();
      return;
    case TImageVolume::None:
      if (Prompter().MessageBox(this,
                                tr("The file %1 holds neither an ISO 9660 nor a UDF volume: it is "
                                   "not a disc image, and a disc burnt with it will not read.\n\n"
                                   "Burn it anyway?")
                                    .arg(source),
                                tr("Query"), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Warning) != QMessageBox::Yes) {
        ui_.edtSourceISO->setFocus();
        return;
      }
      break;
    // Any other result goes on to the burn.
    default:
      break;
  }
  TDiscBurner& burner = Burner();
  burner.SelectDevice(ui_.cmbDriveISO->currentText().toStdString());
  if (!burner.TestUnitReady(5000)) {
    ShowNotReady(Letter(burner));
    return;
  }
  ShowRunning(QStringLiteral("Progress and Log - Burn .ISO to CD \\ DVD"), tr("Eject && Done"),
              true);
  WriteJobHeader(QStringLiteral(" Initialize ASPI successfully."));
  job_.ElapsedSeconds = 0;
  job_.RemainingSeconds = 0;
  job_.SourceImagePath = source;
  discJob_->Start(DiscRequest());
}

uint16_t TBurningForm::ChosenWriteSpeed() const {
  // An index of -1 or 0 gives 0. Any other entry's text is turned into kB/s by SpeedEntryValue.
  return ui_.cbspeed->currentIndex() <= 0 ? 0 : SpeedEntryValue(ui_.cbspeed->currentText());
}

// ---------------------------------------------------------------------------------------
// Buttons.

void TBurningForm::Abort() {
  // Does nothing when no job runs or an abort is already under way.
  if (!job_.Running || job_.Aborting) return;
  // Stopping a disc write can leave the disc with an unfinished session: asked first. A
  // verify reads a disc already written and closed: it stops without a question.
  const bool writingDisc =
      job_.Kind == TJobKind::AudioCd
          ? audioJob_ && audioJob_->Writing()
          : job_.Kind != TJobKind::BuildImage && ticker_->Active() && !Burner().Verifying();
  if (writingDisc &&
      Prompter().MessageBox(this,
                            tr("Data are being written to the disc. A disc whose writing is "
                               "aborted may be left with an unfinished session.\n\nAbort "
                               "the burn?"),
                            tr("Query"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Warning) != QMessageBox::Yes)
    return;
  // The question runs a modal loop, during which the job can finish.
  if (!job_.Running) return;  // it ended while the user was asked
  job_.Aborting = true;
  if (job_.Kind == TJobKind::AudioCd) {
    if (audioJob_) audioJob_->Cancel();
  } else {
    discJob_->Cancel();
  }
}

void TBurningForm::Advance() {
  settings_.ShowOptions();
}

void TBurningForm::SaveIso() {
  main_.SaveTaskFile();
}

// With no unfinished session, a non-audio job closes the track on the burner directly, and an
// Audio CD job does nothing. Otherwise the drive is claimed and Running is set, so Start, Abort
// and Done treat the close as a job. The close runs on closer_ through the burner's dispatcher.
// Its result comes back through the worker's Raise to CloseSessionDone.
void TBurningForm::CloseTrack() {
  if (!job_.UnfinishedSession) {
    if (job_.Kind != TJobKind::AudioCd) Burner().CloseTrackSession(false, 2, 0, 0, 0);
    return;
  }
  // Closing a session takes the drive a while: on a worker, the dialog held as for a job.
  if (!ClaimDrive(JobDrive())) return;
  job_.Running = true;
  ui_.btnCloseTrack->setEnabled(false);
  ui_.btnEject->setEnabled(false);
  AddTimedLine(QStringLiteral(" Closing the unfinished session...Please wait."), log_colour::Blue);
  TDiscBurner* burner = &Burner();
  TWorker* worker = closer_.get();
  // The audio side is used only for an Audio CD job; every other kind closes through the burner.
  TAudioCdBurn* audio = job_.Kind == TJobKind::AudioCd ? audioJob_ : nullptr;
  closer_->Start(burner->Dispatcher, [this, burner, audio, worker](std::stop_token) {
    QString error;
    bool closed = false;
    if (audio) {
      closed = audio->CloseUnfinishedSession(error);
    } else {
      closed = burner->CloseUnfinishedSession();
      // The burner's last error text becomes the message logged on failure.
      if (!closed) error = QString::fromStdString(burner->LastErrorText());
    }
    worker->Raise([this, closed, error] { CloseSessionDone(closed, error); });
  });
}

// The drive is released and Running cleared in either case. On success UnfinishedSession is
// cleared, so another Close Track takes the plain track path. On failure Close Track is enabled
// again so the close can be retried.
void TBurningForm::CloseSessionDone(bool closed, const QString& error) {
  ReleaseDrive();
  ui_.btnEject->setEnabled(true);
  if (closed) {
    job_.UnfinishedSession = false;
    AddTimedLine(QStringLiteral(" The session is closed: the disc can be read and written again."),
                 log_colour::Green);
  } else {
    ui_.btnCloseTrack->setEnabled(true);
    AddTimedLine(QLatin1Char(' ') + error, log_colour::Red);
  }
}

// Ignored while a job or a session close runs. The tray opens only when the kind's eject box
// (cEject, or Eject0 for an Audio CD) is unchecked. The dialog then closes.
void TBurningForm::DoneAndEject() {
  if (job_.Running) return;
  if (job_.Kind != TJobKind::AudioCd) {
    if (!ui_.cEject->isChecked()) EjectSequence();
  } else if (!ui_.Eject0->isChecked() && audioJob_) {
    audioJob_->Eject();
  }
  close();
}

void TBurningForm::SelectIsoDrive(int index) {
  // Acts only on a valid index of an idle Burn .ISO job. The speed list is rebuilt for the newly
  // selected drive.
  if (index < 0 || job_.Kind != TJobKind::BurnImage || job_.Running) return;
  Burner().SelectDevice(ui_.cmbDriveISO->itemText(index).toStdString());
  FillSpeedList(*ui_.cbspeed, Burner());
}

void TBurningForm::ChooseIsoFile() {
  QString name = Prompter().SaveFileName(this, tr("Save .ISO File"), QString(),
                                         QtFileFilter(QStringLiteral(".ISO File (*.iso)|*.iso")));
  if (name.isEmpty()) return;
  // A name chosen without an extension takes ".iso".
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".iso");
  ui_.edtISO->setText(name);
}

void TBurningForm::ChooseSourceIso() {
  const QString name =
      Prompter().OpenFileName(this, tr("Open .ISO File"), QString(),
                              QtFileFilter(QStringLiteral(".ISO File (*.iso)|*.iso")));
  // A cancelled choice leaves the field unchanged.
  if (!name.isEmpty()) ui_.edtSourceISO->setText(name);
}

}  // namespace melvaro
