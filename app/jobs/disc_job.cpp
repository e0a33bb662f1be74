#include "jobs/disc_job.h"

#include <QThread>
#include <exception>

#include "burner/disc_burner.h"
#include "drive/messages.h"
#include "jobs/job_host.h"
#include "jobs/job_log.h"
#include "jobs/job_settings.h"
#include "platform/dispatcher.h"
#include "platform/prompter.h"

namespace melvaro {

TDiscJob::TDiscJob(TJobHost& host, TJobSettings& settings, QObject* parent)
    : QObject(parent), host_(host), settings_(settings) {
  Burner().OnWriteDone = [this](TDiscBurner*, const std::string& error) {
    const QString text = QString::fromStdString(error);
    // The quick build ends on its own thread: the end is handed to the main thread.
    if (QThread::currentThread() != thread()) {
      quickBuild_.Raise([this, text] { WriteDone(text); });
    } else {
      WriteDone(text);
    }
  };
  Burner().OnVerifying = [this](TDiscBurner* burner) {
    const auto verifying = [this] {
      TimedLine(QStringLiteral(" Verifying written data...Please wait."), log_colour::Blue);
    };
    if (burner->Dispatcher) {
      burner->Dispatcher->Invoke(verifying);
    } else {
      verifying();
    }
  };
  Burner().OnFinalizingTrack = [this](TDiscBurner* burner) {
    const auto finalizing = [this] {
      TimedLine(QStringLiteral(" Finalizing track...Please wait."), log_colour::Blue);
      Q_EMIT Finalizing();
    };
    if (burner->Dispatcher) {
      burner->Dispatcher->Invoke(finalizing);
    } else {
      finalizing();
    }
  };
}

TDiscJob::~TDiscJob() {
  quickBuild_.Wait();
  Burner().OnWriteDone = nullptr;
  Burner().OnFinalizingTrack = nullptr;
  Burner().OnVerifying = nullptr;
}

TDiscBurner& TDiscJob::Burner() {
  return host_.Burner();
}

TDiscJobProgress TDiscJob::Progress() const {
  TDiscBurner& burner = host_.Burner();
  TDiscJobProgress now;
  now.imageBlocks = (burner.TotalBytes() + 2047) / 2048;
  now.bytesWritten = burner.BytesWritten();
  now.cachePercent = burner.CacheFillPercent();
  now.deviceBufferSize = burner.DeviceBufferSize();
  now.deviceBufferFree = burner.DeviceFreeBufferSize();
  return now;
}

void TDiscJob::Start(const TDiscJobRequest& request) {
  request_ = request;
  cancelled_ = false;
  running_ = true;
  switch (request.kind) {
    case TJobKind::DataDisc:
      return StartBurnDataDisc();
    case TJobKind::BuildImage:
      return StartBuildImage();
    case TJobKind::BurnImage:
      return StartBurnImage();
    case TJobKind::AudioCd:
    case TJobKind::Erase:
      break;
  }
  Stop(QString());
}

void TDiscJob::Cancel() {
  if (!running_) return;
  cancelled_ = true;
  Burner().AbortOperation();
}

bool TDiscJob::StoppedByCancel() {
  if (!cancelled_) return false;
  Stop(QString::fromStdString(std::string(msg::kOperationAborted)));
  return true;
}

bool TDiscJob::FillCompilation(uint8_t importSession) {
  TDiscBurner& burner = Burner();
  burner.Compilation().ClearCompilation(kJobCapacities);
  const bool filled = host_.FillCompilation(importSession);
  if (importSession != 0 && burner.Compilation().ImportedSession != 0)
    TimedLine(QStringLiteral(" Import session #") +
                  QString::number(burner.Compilation().ImportedSession) + QStringLiteral(" done."),
              log_colour::Green);
  return filled;
}

// A job that must not start: the log says why, and nothing was written.
void TDiscJob::Stop(const QString& reason) {
  if (!reason.isEmpty()) TimedLine(QLatin1Char(' ') + reason, log_colour::Red);
  Burner().Compilation().ClearCompilation(kJobCapacities);
  running_ = false;
  Q_EMIT Finished(TDiscJobEnd{reason, false, false});
}

void TDiscJob::StartBuildImage() {
  TDiscBurner& burner = Burner();
  Q_EMIT WritingStarted();
  FillCompilation(request_.importSession);
  if (burner.Compilation().DirectoryCount() == 0 && burner.Compilation().FileCount() == 0)
    return Stop(tr("Nothing was added to the .ISO file."));
  TimedLine(QStringLiteral(" Add files / dirs to .ISO done."), log_colour::Green);
  if (Wait) Wait(0);
  TimedLine(QStringLiteral(" Start building .ISO file"), log_colour::Blue);
  burner.LayoutImage(true);
  Q_EMIT Laid(burner.Compilation().ImageBlocks());
  burner.ISOFileName = request_.imagePath.toStdString();
  burner.WriteChecksum = request_.checksumFile;
  if (StoppedByCancel()) return;
  if (!request_.quickBuild) {
    burner.BuildImage(burner.ISOFileName, false);
    return;
  }
  // The quick build copies every file on the calling thread: that is the worker's, so
  // that the window stays live however large the files are.
  const std::string path = burner.ISOFileName;
  quickBuild_.Start(burner.Dispatcher, [this, &burner, path](std::stop_token) {
    try {
      burner.BuildImage(path, true);
    } catch (const std::exception& failure) {
      // The direct build reports a file it cannot read or write by throwing.
      const QString text = QString::fromLocal8Bit(failure.what());
      quickBuild_.Raise([this, text] { WriteDone(text); });
    }
  });
}

void TDiscJob::StartBurnImage() {
  TDiscBurner& burner = Burner();
  uint32_t length = 0;
  uint32_t free = 0;
  burner.ReadBufferCapacity(length, free);
  Q_EMIT DeviceBuffer(length);
  Q_EMIT WritingStarted();
  TimedLine(
      QStringLiteral(" Start burning .ISO Image on ") + QString::fromStdString(burner.DeviceName()),
      log_colour::Blue);
  PlainLine(QStringLiteral(">>> Smart-Burn Actived"), log_colour::Green);
  PlainLine(QStringLiteral(">>> Burn-Proof Actived"), log_colour::Green);
  // The chosen speed applies to image burns too (0: the fastest).
  burner.SetWriteSpeed(request_.writeSpeed);
  burner.Verify = request_.verify;
  if (StoppedByCancel()) return;
  burner.BurnImage(request_.imagePath.toStdString());
  // The image's own size: its last block, when part of one, is completed with zeros.
  Q_EMIT Laid((burner.TotalBytes() + 2047) / 2048);
}

void TDiscJob::StartBurnDataDisc() {
  TDiscBurner& burner = Burner();
  uint32_t length = 0;
  uint32_t free = 0;
  burner.ReadBufferCapacity(length, free);
  Q_EMIT DeviceBuffer(length);
  burner.SetWriteSpeed(request_.writeSpeed);
  if (Wait) Wait(0);
  // A burn that does not import the disc's files hides them behind the new session:
  // asked first when the disc holds any and takes more.
  uint8_t importSession = request_.importSession;
  if (importSession == 0 && burner.VolumeBlocks() > 0 && burner.FreeBlocks() > 0 &&
      Prompter().MessageBox(QuestionParent,
                            tr("The disc already holds files. A new session without them hides "
                               "them from most readers.\n\nImport the last session so that "
                               "they stay on the disc?"),
                            tr("Query"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Question) == QMessageBox::Yes)
    importSession = 255;
  const bool filled = FillCompilation(importSession);
  TimedLine(QStringLiteral(" Add files / dirs to CD(DVD) done."), log_colour::Green);
  if (Wait) Wait(0);
  if (burner.Compilation().DirectoryCount() == 0 && burner.Compilation().FileCount() == 0)
    return Stop(tr("Nothing was added to the disc."));
  // A listed file that has gone would leave the disc without it: nothing is written.
  if (!filled) return Stop(tr("A file of the list could not be added: nothing was written."));
  if (request_.showLayout && ShowLayoutBeforeBurn && !ShowLayoutBeforeBurn())
    return Stop(tr("Burning cancelled before it started."));
  burner.BurnPreparing = true;
  burner.LayoutImage(false);
  burner.BurnPreparing = false;
  Q_EMIT Laid(burner.Compilation().ImageBlocks());
  // The list's size leaves out the file system; the laid-out image must fit the disc. A
  // disc without a free block (closed or full) takes nothing.
  const uint32_t room = burner.FreeBlocks();
  if (burner.Compilation().ImageBlockCount > int64_t{room}) {
    const QString text =
        QStringLiteral("The space of the disc in not enough, please insert another disc.");
    Prompter().MessageBox(QuestionParent, text, QStringLiteral("Information"));
    return Stop(text);
  }
  Q_EMIT WritingStarted();
  TimedLine(
      QStringLiteral(" Start burning CD(DVD) on ") + QString::fromStdString(burner.DeviceName()),
      log_colour::Blue);
  PlainLine(QStringLiteral(">>> Smart-Burn Actived"), log_colour::Green);
  PlainLine(QStringLiteral(">>> Burn-Proof Actived"), log_colour::Green);
  TimedLine(QStringLiteral(" It costs about 30 seconds to prepare and lead-in before burning. "
                           "Please wait."),
            log_colour::Blue);
  burner.Verify = request_.verify;
  if (StoppedByCancel()) return;
  burner.BurnCompilation();
}

// The verify's outcome: the blocks and the digest, or where and why it failed.
void TDiscJob::VerifyLine() {
  const TVerifyResult v = Burner().LastVerify();
  const QString place = QString::fromStdString(v.place);
  switch (v.outcome) {
    case TVerifyResult::TOutcome::Ok:
      return TimedLine(QStringLiteral(" Verify OK: %1 blocks, SHA-256 %2")
                           .arg(v.blocks)
                           .arg(QString::fromStdString(v.sha256)),
                       log_colour::Green);
    case TVerifyResult::TOutcome::Differs:
      return TimedLine(QStringLiteral(" Verify FAILED at block %1 (%2)").arg(v.block).arg(place),
                       log_colour::Red);
    case TVerifyResult::TOutcome::Unreadable:
      return TimedLine(QStringLiteral(" Verify could not read block %1 (%2): %3")
                           .arg(v.block)
                           .arg(place, QString::fromStdString(v.driveText)),
                       log_colour::Red);
    case TVerifyResult::TOutcome::Aborted:
      return TimedLine(QStringLiteral(" Verify aborted by the user: the data written were not all "
                                      "compared."),
                       log_colour::Red);
    case TVerifyResult::TOutcome::None:
      break;
  }
}

void TDiscJob::WriteDone(const QString& error) {
  TDiscBurner& burner = Burner();
  Q_EMIT Ending();
  const TJobKind kind = request_.kind;
  TDiscJobEnd end{error, true, false};
  if (kind != TJobKind::BuildImage) {
    PlainLine(DiscClosedLine(settings_.Value(TJobSetting::CloseDisc)), log_colour::Green);
  }
  // A verify's outcome is told by its own line, at the log's end; a verify that failed
  // is the job's error.
  const TVerifyResult::TOutcome verify =
      kind == TJobKind::BuildImage ? TVerifyResult::TOutcome::None : burner.LastVerify().outcome;
  const bool verified = verify != TVerifyResult::TOutcome::None;
  if (!error.isEmpty()) {
    TimedLine(QStringLiteral(" Burn MP3 CD Process done with error"), log_colour::Red);
    if (!verified || verify == TVerifyResult::TOutcome::Ok)
      TimedLine(QLatin1Char(' ') + error, log_colour::Red);
    // An interrupted write can leave the session open: the disc then takes nothing and
    // many readers do not read it, until the session is closed.
    if (kind != TJobKind::BuildImage && (burner.UnfinishedSession() || burner.SessionLeftOpen())) {
      end.unfinishedSession = true;
      TimedLine(UnfinishedSessionLine(), log_colour::Red);
    }
  } else {
    TimedLine(QStringLiteral(" Burn MP3 CD Process done"), log_colour::Green);
    if (kind == TJobKind::BuildImage && !burner.LastImageSha256().empty())
      TimedLine(QStringLiteral(" SHA-256 ") + QString::fromStdString(burner.LastImageSha256()) +
                    QStringLiteral(" written to ") + request_.imagePath + QStringLiteral(".sha256"),
                log_colour::Green);
  }
  if (verified) VerifyLine();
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
  running_ = false;
  Q_EMIT Finished(end);
}

}  // namespace melvaro
