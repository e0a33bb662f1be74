#include "jobs/audio_cd_job.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "audiocd/audio_cd_errors.h"
#include "jobs/burning_form.h"
#include "jobs/cd_writer_xp.h"
#include "jobs/decode_form.h"
#include "jobs/job_host.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "jobs/wav_names.h"
#include "platform/prompter.h"
#include "settings/profile.h"

namespace melvaro {

namespace {

// Halves to even, as the log's percentages round.
int64_t RoundEven(double v) {
  return static_cast<int64_t>(std::nearbyint(v));
}

QString Info() {
  return QStringLiteral("Information");
}

}  // namespace

TAudioCdBurn::TAudioCdBurn(TBurningForm& form, TJobHost& mainWindow, TCDWriterXP& writer,
                           TDecodeForm& decoder)
    : form_(form), main_(mainWindow), writer_(writer), decoder_(decoder) {
  WorkFolder = [this] {
    const QString folder = main_.ProgramFolder();
    const TProfile profile = TProfile::Load(folder + QStringLiteral("/Option.ini"));
    const QString dir =
        profile.ReadString(QStringLiteral("Burn Audio CD"), QStringLiteral("Work Dir"));
    return dir.isEmpty() ? folder + QStringLiteral("/temp") : dir;
  };
  TCDWriterXP& w = writer_;
  w.OnPreparingToWrite = [this](TCDWriterXP*) { PreparingToWrite(); };
  w.OnCachingTrack = [this](TCDWriterXP*, int16_t t, int32_t b) { CachingTrack(t, b); };
  w.OnCachingTrackStatus = [this](TCDWriterXP*, int32_t b) { CachingTrackStatus(b); };
  w.OnTrackWriteStart = [this](TCDWriterXP*, int16_t t, int32_t b) { TrackWriteStart(t, b); };
  w.OnTrackPadded = [this](TCDWriterXP*, int16_t t, int32_t b) { TrackPadded(t, b); };
  w.OnTrackWriteStatus = [this](TCDWriterXP*, int16_t t, int32_t b, int16_t u) {
    TrackWriteStatus(t, b, u);
  };
  w.OnReadBufferStatus = [this](TCDWriterXP*, int16_t u) { ReadBufferStatus(u); };
  w.OnClosingTrack = [this](TCDWriterXP*, int16_t) { ClosingTrack(); };
  w.OnClosingSession = [this](TCDWriterXP*) { ClosingSession(); };
  w.OnClosingDisc = [this](TCDWriterXP*) { ClosingDisc(); };
  w.OnTrackFileError = [this](TCDWriterXP*, int e, const QString& name) {
    TrackFileError(e, name);
  };
  w.OnWriteError = [this](TCDWriterXP*, int e, int d) { WriteError(e, d); };
  w.OnWritingCancelled = [this](TCDWriterXP*) { WritingCancelled(); };
  w.OnWritingComplete = [this](TCDWriterXP*) { WritingComplete(); };
}

TAudioCdBurn::~TAudioCdBurn() {
  writer_.CancelWriting();
  writer_.WaitForWriting();
  for (auto* event :
       {&writer_.OnPreparingToWrite, &writer_.OnClosingSession, &writer_.OnClosingDisc,
        &writer_.OnWritingCancelled, &writer_.OnWritingComplete})
    *event = nullptr;
  writer_.OnCachingTrack = nullptr;
  writer_.OnCachingTrackStatus = nullptr;
  writer_.OnTrackWriteStart = nullptr;
  writer_.OnTrackPadded = nullptr;
  writer_.OnTrackWriteStatus = nullptr;
  writer_.OnReadBufferStatus = nullptr;
  writer_.OnClosingTrack = nullptr;
  writer_.OnTrackFileError = nullptr;
  writer_.OnWriteError = nullptr;
}

void TAudioCdBurn::PrepareAudioJob() {
  const int index = main_.ChosenDriveIndex();
  form_.Job().SelectedAudioDrive = writer_.SelectDrive(static_cast<int16_t>(index)) ? index : -1;
  FillAudioSpeedList();
}

void TAudioCdBurn::FillAudioSpeedList() {
  QComboBox& list = *form_.Ui().cbspeed;
  int n = writer_.GetWriterMaxSpeed();
  list.clear();
  if (n < 1) {
    list.addItem(QStringLiteral("dd"));
  } else {
    while (n > 0) {
      list.addItem(QString::number(n) + QLatin1Char('x'));
      n = n > 4 ? n - 4 : static_cast<int>(RoundEven(n / 2.0));
    }
  }
  list.setCurrentIndex(0);
}

bool TAudioCdBurn::DecodeToWav(const QString& mp3Path, const QString& wavPath) {
  const QFileInfo mp3(mp3Path);
  if (!mp3.exists() || mp3.suffix().toLower() != QLatin1String("mp3")) return false;
  form_.DecodeResult = false;
  form_.AddTimedLine(QStringLiteral(" Start to decode ") + mp3Path, log_colour::Blue);
  decoder_.InputField()->setText(mp3Path);
  decoder_.OutputField()->setText(wavPath);
  decoder_.SetClosed(false);
  QDir().mkpath(QFileInfo(wavPath).absolutePath());
  try {
    decoder_.Start();
  } catch (const ERedirectorError& e) {
    form_.AddTimedLine(QStringLiteral(" ") + QString::fromStdString(e.what()), log_colour::Red);
    return false;
  }
  while (!decoder_.Closed())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  return form_.DecodeResult;
}

void TAudioCdBurn::StartBurnAudioCd() {
  const auto& ui = form_.Ui();
  TJobState& job = form_.Job();
  ui.btnStartBurn->setEnabled(false);
  const QString entry = ui.cbspeed->currentText();
  if (entry == QLatin1String("Max")) {
    writer_.SetWriterSpeed(writer_.GetWriterMaxSpeed());
  } else {
    bool ok = false;
    const int n = entry.left(entry.size() - 1).toInt(&ok);
    if (ok) writer_.SetWriterSpeed(static_cast<int16_t>(n));
  }
  // A check that fails leaves the set-up page, ready for another Start.
  const auto refuse = [&](const char* text) {
    Prompter().MessageBox(&form_, QString::fromLatin1(text), Info());
    ui.btnStartBurn->setEnabled(true);
  };
  if (job.SelectedAudioDrive == -1) return refuse("A drive is not selected or does not exist.");
  if (!writer_.DiscLoaded()) return refuse("Please load an empty disc for burning.");
  if (writer_.RecordedSize() != 0) return refuse("Please insert an empty disc for burning.");
  form_.AddLogLine(QStringLiteral(">>> Detecting disc done"), log_colour::Green);
  ui.btnCancel->setVisible(false);
  ui.btnSaveISO->setEnabled(false);
  ui.btnCloseTrack->setEnabled(false);
  ui.btnEject->setText(QStringLiteral("Eject && Done"));
  ui.btnEject->setEnabled(false);
  ui.btnAbort->setVisible(true);
  ui.gpbPreference->setVisible(false);
  ui.gpbOption->setVisible(false);
  ui.gpbProgress->setVisible(true);
  for (QLabel* l : {ui.lSize, ui.labFinished, ui.labElapse, ui.labRemain, ui.labProgress})
    l->clear();
  ui.gpbProgress->setTitle(QStringLiteral("Progress and Log - Burning ") + ui.edtLabel->text());
  form_.WriteJobHeader(QStringLiteral(" Initialize ASPI successfully."));
  job.Running = true;
  job.ElapsedSeconds = 0;
  job.RemainingSeconds = 0;
  if (writer_.BurnProofSupported()) {
    ui.BurnProof0->setEnabled(true);
  } else {
    ui.BurnProof0->setEnabled(false);
    ui.BurnProof0->setChecked(false);
    ui.BurnProof0->setText(QStringLiteral("Use Burn-Proof (Drive not support)"));
  }

  const QStringList rows = main_.TrackFiles();
  sources_.clear();
  for (const QString& row : rows)
    if (const QString file = QFileInfo(row).canonicalFilePath(); !file.isEmpty())
      sources_.insert(file);
  TWavNames wavNames(WorkFolder(), sources_);
  int k = 0;
  writer_.ClearTracks();
  for (const QString& path : rows) {
    QString wav = path;
    if (job.Aborting) return EndFailed(QStringLiteral("Burning aborted."));
    if (QFileInfo(path).suffix().toLower() == QLatin1String("mp3")) {
      wav = wavNames.Next(path);
      const bool decoded = DecodeToWav(path, wav);
      if (job.Aborting) return EndFailed(QStringLiteral("Burning aborted."));
      if (!decoded) {
        const int answer = Prompter().MessageBox(
            &form_,
            QStringLiteral("Decode ") + path + QStringLiteral(" faild.") + QStringLiteral("\n\r") +
                QStringLiteral("Click OK to skip this file and continue to burn.") +
                QStringLiteral("\n\r") + QStringLiteral("Click Cancel to abort the burning."),
            Info(), QMessageBox::Ok | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return EndFailed(QStringLiteral("Burning aborted."));
        continue;
      }
    }
    if (writer_.AddAudioTrack(wav, static_cast<int16_t>(k))) {
      ++k;
    } else {
      // A track the writer refuses is skipped, and the log says which and why.
      form_.AddTimedLine(
          QStringLiteral(" Skipped ") + path + QStringLiteral(": ") + writer_.LastTrackError(),
          log_colour::Red);
    }
  }
  if (job.Aborting) return EndFailed(QStringLiteral("Burning aborted."));
  if (writer_.TrackCount() == 0)
    return EndFailed(
        QCoreApplication::translate("melvaro::TBurningForm", "Nothing was added to the disc."));
  writer_.CloseDisc = true;
  writer_.CloseSession = true;
  writer_.TestWrite = ui.TestWrite0->isChecked();
  writer_.EnableBurnProof(ui.BurnProof0->isChecked());
  writer_.Joliet = ui.Joliet0->isChecked();
  job.AudioTrackCount = writer_.TrackCount();
  if (job.SelectedAudioDrive != -1) writer_.PrepareDrive(0);
  writer_.PrepareWrite();
  job.TotalAudioSeconds = main_.TotalTime();
  ui.lSize->setText(JobTimeText(job.TotalAudioSeconds));
  form_.Ticker().Start();
  if (!writer_.StartWriting()) {
    const QString text = QStringLiteral("Disc Write could not be started.");
    Prompter().MessageBox(&form_, text, Info());
    EndFailed(text);
  }
}

void TAudioCdBurn::AbortAudioCd() {
  form_.Job().Aborting = true;
  if (writer_.Writing()) {
    writer_.CancelWriting();
  } else if (decoder_.Redirector().Active()) {
    decoder_.CloseForm();
  }
}

bool TAudioCdBurn::WritingAudioCd() const {
  return writer_.Writing();
}

void TAudioCdBurn::WaitForAudioCd() {
  writer_.WaitForWriting();
}

void TAudioCdBurn::EndFailed(const QString& reason) {
  const auto& ui = form_.Ui();
  if (!reason.isEmpty()) form_.AddTimedLine(QLatin1Char(' ') + reason, log_colour::Red);
  form_.Ticker().Stop();
  main_.HostWindow().setEnabled(true);
  ui.pHBuf->setValue(0);
  ui.btnAbort->setVisible(false);
  ui.btnSaveISO->setEnabled(false);
  ui.btnCloseTrack->setEnabled(false);
  ui.btnEject->setText(QCoreApplication::translate("melvaro::TBurningForm", "Discard"));
  ui.btnEject->setEnabled(true);
  writer_.ClearTracks();
  EmptyWorkFolder();
  form_.ReleaseDrive();
}

void TAudioCdBurn::EjectAudioCd() {
  writer_.EjectDisc();
}

void TAudioCdBurn::PreparingToWrite() {
  form_.AddTimedLine(QStringLiteral(" Preparing to write disc..."), log_colour::Blue);
}

void TAudioCdBurn::CachingTrack(int track, int blocksToCache) {
  cachingBlocks_ = blocksToCache;
  cachingTrack_ = track;
}

void TAudioCdBurn::CachingTrackStatus(int blocksCached) {
  const double x = cachingBlocks_ ? double(blocksCached) / cachingBlocks_ * 100 : 0;
  const QString head = QStringLiteral(" Caching and Processing Track #") +
                       QString::number(cachingTrack_) + QStringLiteral(" - ");
  const auto& lines = form_.LogLines();
  const QString mark = QLatin1Char('#') + QString::number(cachingTrack_);
  const QTime now = form_.Now ? form_.Now() : QTime::currentTime();
  if (!lines.isEmpty() && lines.last().first.contains(mark))
    form_.ReplaceLastLogLine(
        TimedLogLine(now, head + QString::number(RoundEven(x)) + QLatin1Char('%')),
        lines.last().second);
  else
    form_.AddTimedLine(
        head + QString::number(static_cast<double>(RoundEven(x)), 'f', 1) + QLatin1Char('%'),
        log_colour::Blue);
}

void TAudioCdBurn::TrackWriteStart(int track, int blocksToWrite) {
  form_.AddTimedLine(QStringLiteral(" Writing Track #") + QString::number(track), log_colour::Blue);
  form_.Job().TrackBlocksToWrite = blocksToWrite;
}

void TAudioCdBurn::TrackPadded(int track, int blocks) {
  form_.AddTimedLine(QStringLiteral(" Track #") + QString::number(track) +
                         QStringLiteral(" is shorter than 4 seconds: ") + QString::number(blocks) +
                         QStringLiteral(" sectors of silence are added after it."),
                     log_colour::Green);
}

void TAudioCdBurn::TrackWriteStatus(int track, int blocksWritten, int deviceBufferUsed) {
  form_.Job().TrackBlocksWritten = blocksWritten;
  form_.Job().CurrentTrack = track;
  QProgressBar* bar = form_.Ui().pHBuf;
  bar->setValue(std::clamp(deviceBufferUsed, bar->minimum(), bar->maximum()));
}

void TAudioCdBurn::ReadBufferStatus(int readBufferUsed) {
  QProgressBar* bar = form_.Ui().pBuf;
  bar->setValue(std::clamp(readBufferUsed, bar->minimum(), bar->maximum()));
}

void TAudioCdBurn::ClosingTrack() {
  form_.AddTimedLine(QStringLiteral(" Closing track..."), log_colour::Blue);
}

void TAudioCdBurn::ClosingSession() {
  form_.AddTimedLine(QStringLiteral(" Closing session..."), log_colour::Blue);
}

void TAudioCdBurn::ClosingDisc() {
  form_.AddTimedLine(QStringLiteral(" Closing disc...Please wait."), log_colour::Blue);
}

void TAudioCdBurn::TrackFileError(int fileError, const QString& fileName) {
  form_.AddTimedLine(
      QStringLiteral(" ") + QString::fromStdString(audiocd::FileErrorText(fileError)) + fileName,
      log_colour::Red);
}

void TAudioCdBurn::WriteError(int writeError, int deviceError) {
  const QString text = QString::fromStdString(audiocd::WriteErrorText(writeError, deviceError));
  form_.AddTimedLine(QStringLiteral(" ") + text, log_colour::Red);
  Prompter().MessageBox(&form_, text, Info());
  form_.AddTimedLine(QStringLiteral(" Aborting Burning...Please wait."), log_colour::Red);
  writer_.CancelWriting();
}

void TAudioCdBurn::WritingCancelled() {
  EndFailed(QStringLiteral("Burning aborted."));
}

void TAudioCdBurn::WritingComplete() {
  const auto& ui = form_.Ui();
  ui.pHBuf->setValue(0);
  main_.HostWindow().setEnabled(true);
  form_.Ticker().Stop();
  if (writer_.CloseDisc)
    form_.AddLogLine(
        QStringLiteral(">>> Disc Closed -> This disc can not be add files or folders in "
                       "next burning. (rewritable disc should be erased before next "
                       "burning)You can change this setting in Options"),
        log_colour::Green);
  else
    form_.AddLogLine(
        QStringLiteral(">>> Disc not Closed -> This disc can be read and burned in all "
                       "CD(DVD) RW drives but maybe not in some CD-Rom drives.You can "
                       "change this setting in Options"),
        log_colour::Green);
  form_.AddTimedLine(QStringLiteral(" Burn Audio CD Process done"), log_colour::Green);
  ui.btnAbort->setVisible(false);
  ui.btnSaveISO->setEnabled(true);
  ui.btnCloseTrack->setEnabled(true);
  ui.btnEject->setEnabled(true);
  writer_.ClearTracks();
  if (ui.Eject0->isChecked()) writer_.EjectDisc();
  form_.Settings().PlayCompletionSound(TCompletionSound::BurningDone);
  form_.AddLogLine(QString(), log_colour::White);
  EmptyWorkFolder();
  form_.ReleaseDrive();
  form_.ExitAndPowerOff();
}

void TAudioCdBurn::EmptyWorkFolder() {
  // Plain files only: hidden files and folders stay; a file that cannot go stays too, and
  // so does a file of the list that lies there.
  QDir dir(WorkFolder());
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
    if (!sources_.contains(f.canonicalFilePath())) QFile::remove(f.absoluteFilePath());
}

}  // namespace melvaro
