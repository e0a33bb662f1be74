/*
 * Runs an Audio CD burn in the event loop. Start resets the job and calls QueueFiles, which adds
 * non-MP3 files at once and starts one MP3 decode at a time. The decoder's queued Finished signal
 * reaches DecodeEnded, which adds the WAVE file and calls QueueFiles again. After the last file,
 * StartWriter configures and starts the writer, whose callbacks, bound in the constructor, become
 * the job's signals and log lines. Each end passes through EndFailed or WritingComplete, which
 * clear the writer's tracks, empty the work folder and emit Finished, and running_ and cancelled_
 * are the flags each step checks.
 */
#include "jobs/audio_cd_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "audio/mpeg_audio_check.h"
#include "audiocd/audio_cd_errors.h"
#include "drive/scsi_device.h"
#include "jobs/cd_writer_xp.h"
#include "jobs/job_host.h"
#include "jobs/job_log.h"
#include "jobs/mp3_decode_job.h"
#include "jobs/wav_names.h"
#include "platform/prompter.h"
#include "settings/profile.h"

namespace melvaro {

namespace {

// Halves to even, as the log's percentages round.
int64_t RoundEven(double v) {
  // std::nearbyint follows the current rounding mode, which by default rounds halves to even: 0.5
  // gives 0 and 1.5 gives 2.
  return static_cast<int64_t>(std::nearbyint(v));
}

QString Info() {
  return QStringLiteral("Information");
}

}  // namespace

TAudioCdBurn::TAudioCdBurn(TJobHost& host, TCDWriterXP& writer, QObject* parent)
    : QObject(parent), host_(host), writer_(writer), decode_(std::make_unique<TMp3Decode>()) {
  // Progress carries only a percent, so the input path is read from the decoder when the signal
  // arrives.
  connect(decode_.get(), &TMp3Decode::Progress, this,
          [this](int percent) { Q_EMIT DecodeProgress(decode_->Input(), percent); });
  connect(decode_.get(), &TMp3Decode::Line, this,
          [this](const QString& text, const QColor& colour) { TimedLine(text, colour); });
  // Queued: the next decode must not start from inside the encoder's end handler.
  connect(decode_.get(), &TMp3Decode::Finished, this, &TAudioCdBurn::DecodeEnded,
          Qt::QueuedConnection);
  // Reads Option.ini on every call, so a Work Dir changed between burns takes effect; an empty
  // entry means temp/ in the program folder.
  WorkFolder = [this] {
    const QString folder = host_.ProgramFolder();
    const TProfile profile = TProfile::Load(folder + QStringLiteral("/Option.ini"));
    const QString dir =
        profile.ReadString(QStringLiteral("Burn Audio CD"), QStringLiteral("Work Dir"));
    return dir.isEmpty() ? folder + QStringLiteral("/temp") : dir;
  };
  TCDWriterXP& w = writer_;
  w.OnPreparingToWrite = [this](TCDWriterXP*) {
    TimedLine(QStringLiteral(" Preparing to write disc..."), log_colour::Blue);
  };
  // The caching status event carries only the count cached so far, so the track and its block
  // total are kept here for it.
  w.OnCachingTrack = [this](TCDWriterXP*, int16_t track, int32_t blocks) {
    cachingBlocks_ = blocks;
    cachingTrack_ = track;
  };
  w.OnCachingTrackStatus = [this](TCDWriterXP*, int32_t cached) {
    // A zero block total reports 0% rather than dividing by zero.
    Q_EMIT Caching(cachingTrack_, cachingBlocks_ ? double(cached) / cachingBlocks_ * 100 : 0);
  };
  w.OnTrackWriteStart = [this](TCDWriterXP*, int16_t track, int32_t blocks) {
    TimedLine(QStringLiteral(" Writing Track #") + QString::number(track), log_colour::Blue);
    Q_EMIT TrackStarted(track, blocks);
  };
  w.OnWriteModeNote = [this](TCDWriterXP*, const QString& text) {
    TimedLine(QLatin1Char(' ') + text, log_colour::Blue);
  };
  w.OnTrackPadded = [this](TCDWriterXP*, int16_t track, int32_t blocks) {
    TimedLine(QStringLiteral(" Track #") + QString::number(track) +
                  QStringLiteral(" is shorter than 4 seconds: ") + QString::number(blocks) +
                  QStringLiteral(" sectors of silence are added after it."),
              log_colour::Green);
  };
  w.OnTrackWriteStatus = [this](TCDWriterXP*, int16_t track, int32_t blocks, int16_t used) {
    Q_EMIT TrackStatus(track, blocks, used);
  };
  w.OnReadBufferStatus = [this](TCDWriterXP*, int16_t used) { Q_EMIT ReadBuffer(used); };
  w.OnClosingTrack = [this](TCDWriterXP*, int16_t) {
    TimedLine(QStringLiteral(" Closing track..."), log_colour::Blue);
  };
  w.OnClosingSession = [this](TCDWriterXP*) {
    TimedLine(QStringLiteral(" Closing session..."), log_colour::Blue);
  };
  w.OnClosingDisc = [this](TCDWriterXP*) {
    TimedLine(QStringLiteral(" Closing disc...Please wait."), log_colour::Blue);
  };
  w.OnTrackFileError = [this](TCDWriterXP*, int error, const QString& name) {
    TimedLine(QStringLiteral(" ") + QString::fromStdString(audiocd::FileErrorText(error)) + name,
              log_colour::Red);
  };
  w.OnWriteError = [this](TCDWriterXP*, int error, int device) { WriteError(error, device); };
  w.OnWritingCancelled = [this](TCDWriterXP*) { EndFailed(QStringLiteral("Burning aborted.")); };
  w.OnWritingComplete = [this](TCDWriterXP*) { WritingComplete(); };
}

TAudioCdBurn::~TAudioCdBurn() {
  // The job does not own the writer, so writing is stopped and waited for first; this way no
  // callback that captures this runs while the events are being cleared or after.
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
  writer_.OnWriteModeNote = nullptr;
  writer_.OnTrackWriteStatus = nullptr;
  writer_.OnReadBufferStatus = nullptr;
  writer_.OnClosingTrack = nullptr;
  writer_.OnTrackFileError = nullptr;
  writer_.OnWriteError = nullptr;
  writer_.Device().OnDebugMessage = nullptr;
}

bool TAudioCdBurn::SelectDrive(int index) {
  return writer_.SelectDrive(static_cast<int16_t>(index));
}

QStringList TAudioCdBurn::SpeedEntries() const {
  int n = writer_.GetWriterMaxSpeed();
  if (n < 1) return {QStringLiteral("dd")};
  QStringList entries;
  while (n > 0) {
    entries << QString::number(n) + QLatin1Char('x');
    // Steps down by 4 while above 4, then halves with half-to-even rounding. A fastest speed of 24
    // lists 24x, 20x, 16x, 12x, 8x, 4x, 2x and 1x; 3 lists 3x, 2x and 1x, because 0.5 rounds to 0
    // and ends the loop.
    n = n > 4 ? n - 4 : static_cast<int>(RoundEven(n / 2.0));
  }
  return entries;
}

QString TAudioCdBurn::Refusal() const {
  if (!writer_.DiscLoaded()) return QStringLiteral("Please load an empty disc for burning.");
  // Any data already recorded refuses the disc; only a blank one passes.
  if (writer_.RecordedSize() != 0)
    return QStringLiteral("Please insert an empty disc for burning.");
  return {};
}

bool TAudioCdBurn::BurnProofSupported() const {
  return writer_.BurnProofSupported();
}

bool TAudioCdBurn::Writing() const {
  return writer_.Writing();
}

void TAudioCdBurn::Wait() {
  writer_.WaitForWriting();
}

void TAudioCdBurn::SetDriveReports(std::function<void(const std::string&)> reports) {
  if (!reports) {
    writer_.Device().OnDebugMessage = nullptr;
    return;
  }
  // Adapts the device's three-argument debug event to the one-argument report, dropping the device
  // pointer and the uint8_t argument.
  writer_.Device().OnDebugMessage = [reports = std::move(reports)](TSCSIDevice*,
                                                                   const std::string& message,
                                                                   uint8_t) { reports(message); };
}

void TAudioCdBurn::Eject() {
  writer_.EjectDisc();
}

bool TAudioCdBurn::CloseUnfinishedSession(QString& error) {
  TSCSIDevice& device = writer_.Device();
  if (device.CloseUnfinishedSession()) return true;
  error = QString::fromStdString(device.LastErrorText());
  return false;
}

void TAudioCdBurn::Cancel() {
  // A Cancel outside a run is ignored, so a late click after Finished changes nothing.
  if (!running_) return;
  // Between decodes this flag alone ends the run: QueueFiles and DecodeEnded check it and call
  // EndFailed.
  cancelled_ = true;
  if (writer_.Writing()) {
    writer_.CancelWriting();
  } else {
    // Before writing starts, only a decode can be running; its Finished signal still arrives, and
    // DecodeEnded then sees cancelled_.
    decode_->Cancel();
  }
}

bool TAudioCdBurn::Decoding() const {
  return decode_->Active();
}

void TAudioCdBurn::Start(const TAudioCdRequest& request) {
  running_ = true;
  cancelled_ = false;
  writerStarted_ = false;
  request_ = request;
  questionParent_ = request.questionParent;
  const QString& entry = request.speedEntry;
  if (entry == QLatin1String("Max")) {
    writer_.SetWriterSpeed(writer_.GetWriterMaxSpeed());
  } else {
    bool ok = false;
    // "24x" loses its last character and sets speed 24; an entry that does not parse, such as
    // "dd", leaves the writer's speed as it was.
    const int n = entry.left(entry.size() - 1).toInt(&ok);
    if (ok) writer_.SetWriterSpeed(static_cast<int16_t>(n));
  }
  sources_.clear();
  // Files that do not exist have no canonical path and are left out; the set goes to TWavNames and
  // protects these files in EmptyWorkFolder.
  for (const QString& row : request.files)
    if (const QString file = QFileInfo(row).canonicalFilePath(); !file.isEmpty())
      sources_.insert(file);
  wavNames_ = std::make_unique<TWavNames>(WorkFolder(), sources_);
  next_ = 0;
  queuedRows_.clear();
  // Tracks from an earlier run are dropped before the new ones are added.
  writer_.ClearTracks();
  QueueFiles();
}

void TAudioCdBurn::QueueFiles() {
  while (next_ < request_.files.size()) {
    if (cancelled_) return EndFailed(QStringLiteral("Burning aborted."));
    const QString path = request_.files[next_];
    // Files whose extension is not mp3, in any case, go to the writer as they are.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("mp3")) {
      AddTrack(next_++, path);
      continue;
    }
    // The encoder "decodes" a file without a single MPEG audio frame into a few blocks
    // of nothing: such a file fails here, before anything is written.
    if (!audio::HoldsMpegAudio(path.toStdString())) {
      TimedLine(QStringLiteral(" Decode ") + path +
                    QStringLiteral(" failed: the file holds no MPEG audio frame."),
                log_colour::Red);
      // next_ moves past the failed file before the question is asked, so a skip resumes at the
      // following file.
      ++next_;
      if (!SkipFailedDecode(path)) return EndFailed(QStringLiteral("Burning aborted."));
      continue;
    }
    // next_ is not advanced here, because DecodeEnded reads the decoded file's row from it.
    decodedWav_ = wavNames_->Next(path);
    TimedLine(QStringLiteral(" Start to decode ") + path, log_colour::Blue);
    // Creates the folder of the WAVE path before the decoder writes there.
    QDir().mkpath(QFileInfo(decodedWav_).absolutePath());
    decode_->Start(path, decodedWav_);
    return;  // DecodeEnded goes on
  }
  // The loop can end with cancelled_ set, so it is checked once more before the writer starts.
  if (cancelled_) return EndFailed(QStringLiteral("Burning aborted."));
  StartWriter();
}

void TAudioCdBurn::DecodeEnded(bool succeeded) {
  // Ignores a decode end that arrives after the job has already finished.
  if (!running_) return;
  // QueueFiles left next_ on the decoded file; advancing it here lets QueueFiles resume at the
  // file after it.
  const qsizetype row = next_++;
  const QString path = request_.files[row];
  if (cancelled_) return EndFailed(QStringLiteral("Burning aborted."));
  if (succeeded) {
    AddTrack(row, decodedWav_);
  } else if (!SkipFailedDecode(path)) {
    return EndFailed(QStringLiteral("Burning aborted."));
  }
  QueueFiles();
}

bool TAudioCdBurn::SkipFailedDecode(const QString& path) {
  const int answer = Prompter().MessageBox(
      questionParent_,
      QStringLiteral("Decode ") + path + QStringLiteral(" faild.") + QStringLiteral("\n\r") +
          QStringLiteral("Click OK to skip this file and continue to burn.") +
          QStringLiteral("\n\r") + QStringLiteral("Click Cancel to abort the burning."),
      Info(), QMessageBox::Ok | QMessageBox::Cancel);
  // Any answer other than Cancel continues the burn.
  return answer != QMessageBox::Cancel;
}

void TAudioCdBurn::AddTrack(qsizetype row, const QString& wav) {
  const QString& path = request_.files[row];
  // Appends at the writer's current track count. Only accepted tracks enter queuedRows_, which
  // keeps the CD-Text aligned with the tracks that are actually written.
  if (writer_.AddAudioTrack(wav, writer_.TrackCount())) {
    queuedRows_.push_back(row);
    return;
  }
  // A track the writer refuses is skipped, and the log says which and why.
  TimedLine(QStringLiteral(" Skipped ") + path + QStringLiteral(": ") + writer_.LastTrackError(),
            log_colour::Red);
}

audiocd::TCdText TAudioCdBurn::QueuedCdText() const {
  const auto utf8 = [](const QString& s) { return s.toStdString(); };
  audiocd::TCdText text;
  text.title = utf8(request_.text.album);
  text.performer = utf8(request_.text.performer);
  for (const qsizetype row : queuedRows_) {
    audiocd::TCdTextTrack track;
    // A row beyond the text list still gets an empty entry, so track numbers stay aligned.
    if (row < static_cast<qsizetype>(request_.text.tracks.size())) {
      const TTrackText& t = request_.text.tracks[static_cast<size_t>(row)];
      track = {utf8(t.title), utf8(t.performer), utf8(t.songwriter), utf8(t.composer),
               utf8(t.message)};
    }
    text.tracks.push_back(track);
  }
  return text;
}

void TAudioCdBurn::StartWriter() {
  if (writer_.TrackCount() == 0)
    return EndFailed(
        QCoreApplication::translate("melvaro::TBurningForm", "Nothing was added to the disc."));
  writer_.CloseDisc = true;
  writer_.CloseSession = true;
  writer_.TestWrite = request_.testWrite;
  writer_.EnableBurnProof(request_.burnProof);
  writer_.Joliet = request_.joliet;
  writer_.SessionAtOnce = request_.discAtOnce;
  // One second of CD audio is 75 sectors: 2 seconds gives 150 sectors, after values outside 0 to
  // 10 are clamped.
  writer_.PauseSectors = static_cast<uint32_t>(std::clamp(request_.pauseSeconds, 0, 10) * 75);
  // CD-Text is written only in disc-at-once mode; otherwise an empty one replaces any left over
  // from an earlier run.
  writer_.CdText = request_.discAtOnce && request_.cdText ? QueuedCdText() : audiocd::TCdText{};
  writer_.PrepareDrive(0);
  writer_.PrepareWrite();
  Q_EMIT WritingStarted(writer_.TrackCount());
  writerStarted_ = true;
  if (!writer_.StartWriting()) {
    // Reset when the start fails, so EndFailed does not probe the drive for an open session.
    writerStarted_ = false;
    // A disc-at-once check that failed says why (a track too short for a drive).
    if (const QString why = writer_.LastStartError(); !why.isEmpty())
      TimedLine(QLatin1Char(' ') + why, log_colour::Red);
    const QString text = QStringLiteral("Disc Write could not be started.");
    Prompter().MessageBox(questionParent_, text, Info());
    EndFailed(text);
  }
}

void TAudioCdBurn::WriteError(int writeError, int deviceError) {
  const QString text = QString::fromStdString(audiocd::WriteErrorText(writeError, deviceError));
  TimedLine(QStringLiteral(" ") + text, log_colour::Red);
  Prompter().MessageBox(questionParent_, text, Info());
  TimedLine(QStringLiteral(" Aborting Burning...Please wait."), log_colour::Red);
  // The job does not end here; OnWritingCancelled, which is bound to EndFailed, is the writer's
  // way to the end.
  writer_.CancelWriting();
}

void TAudioCdBurn::EndFailed(const QString& reason) {
  if (!reason.isEmpty()) TimedLine(QLatin1Char(' ') + reason, log_colour::Red);
  writer_.ClearTracks();
  EmptyWorkFolder();
  // A write stopped after its first track began leaves the session open: no player reads
  // the disc and no burn appends to it until the session is closed.
  bool unfinished = false;
  // A test write puts nothing on the disc, and a writer that never started cannot have opened a
  // session, so neither case checks the drive.
  if (writerStarted_ && !request_.testWrite) {
    TSCSIDevice& device = writer_.Device();
    unfinished = device.UnfinishedSession() || device.SessionLeftOpen();
    if (unfinished) TimedLine(UnfinishedSessionLine(), log_colour::Red);
  }
  // running_ goes false before Finished, so Running() already reports the end to the signal's
  // receivers.
  running_ = false;
  Q_EMIT Finished(false, unfinished);
}

void TAudioCdBurn::WritingComplete() {
  PlainLine(DiscClosedLine(writer_.CloseDisc), log_colour::Green);
  TimedLine(QStringLiteral(" Burn Audio CD Process done"), log_colour::Green);
  // The same cleanup as EndFailed: the tracks are cleared and the decoded WAVE files removed.
  writer_.ClearTracks();
  EmptyWorkFolder();
  running_ = false;
  Q_EMIT Finished(true, false);
}

void TAudioCdBurn::EmptyWorkFolder() {
  // Plain files only: hidden files and folders stay; a file that cannot go stays too, and
  // so does a file of the list that lies there.
  QDir dir(WorkFolder());
  // QDir::Files without QDir::Hidden lists only visible plain files; comparing canonical paths
  // also protects list files reached through another path or a link.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
    if (!sources_.contains(f.canonicalFilePath())) QFile::remove(f.absoluteFilePath());
}

}  // namespace melvaro
