// TAudioCdBurn: the Audio CD job as an object: a request in (the list's files, the speed
// and the writer's options), signals out, no widget touched. Its MP3 files are decoded
// into the work folder one after the other (TMp3Decode), every track is queued and the
// audio writer started; the writer's events come back as the job's signals, and every
// ending (written, a write error, cancelled, nothing left to write, a writer that cannot
// start) ends in Finished. The job dialog is its view.
#pragma once

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "audiocd/cd_text.h"
#include "common/track_texts.h"
#include "jobs/wav_names.h"

namespace melvaro {

class TCDWriterXP;
class TMp3Decode;
class TJobHost;

struct TAudioCdRequest {
  QStringList files;   // the list's files, in order
  QString speedEntry;  // "Max" or "<n>x"
  bool testWrite = false;
  bool burnProof = false;
  bool joliet = false;
  // Disc-at-once with `pauseSeconds` (0 to 10) before each track after the first, and
  // the list's CD-Text when `cdText`.
  bool discAtOnce = false;
  int pauseSeconds = 2;
  bool cdText = false;
  TDiscText text;
  QWidget* questionParent = nullptr;  // owner of the skip question
};

class TAudioCdBurn final : public QObject {
  Q_OBJECT

 public:
  // Binds the writer's events to this job.
  TAudioCdBurn(TJobHost& host, TCDWriterXP& writer, QObject* parent = nullptr);
  ~TAudioCdBurn() override;

  // Set-up: the writer's drive for `index` of the drive list; false when it has none.
  bool SelectDrive(int index);
  // The speed list's entries ("<n>x" down from the writer's fastest; "dd" without one).
  QStringList SpeedEntries() const;
  // Why the selected drive's disc cannot take an Audio CD; empty when it can.
  QString Refusal() const;
  bool BurnProofSupported() const;

  // Starts the job; it goes on in the event loop (decodes, then the writer) and always
  // ends in Finished.
  void Start(const TAudioCdRequest& request);
  // A decode stops, the writer cancels; the job ends either way.
  void Cancel();
  bool Running() const { return running_; }
  // Whether the writer is writing the disc (rather than decoding or done).
  bool Writing() const;
  // Whether the encoder is decoding one of the list's MP3 files.
  bool Decoding() const;
  // Returns when the writer has ended.
  void Wait();
  void Eject();
  // Closes the session a stopped write left open, on the calling thread (it takes the
  // drive a while); false with `error` set when the drive refused.
  bool CloseUnfinishedSession(QString& error);
  // Where the writer's drive reports (every failure with its sense text), from the
  // writer's thread; null: nowhere.
  void SetDriveReports(std::function<void(const std::string& report)> reports);

  // The work folder: [Burn Audio CD] Work Dir of Option.ini, else the program folder's
  // temp folder. Tests replace it.
  std::function<QString()> WorkFolder;

 Q_SIGNALS:
  // A line of the log; `timed` lines take the time in front.
  void Line(const QString& text, const QColor& colour, bool timed);
  // The decode of the MP3 file `input` stands at `percent`.
  void DecodeProgress(const QString& input, int percent);
  // Caching of `track`, `percent` done.
  void Caching(int track, double percent);
  void TrackStarted(int track, int blocksToWrite);
  void TrackStatus(int track, int blocksWritten, int deviceBufferUsed);
  void ReadBuffer(int used);
  // The tracks are queued and the writer runs: a progress timer may run.
  void WritingStarted(int tracks);
  // The end: `written` when the disc was written and closed; `unfinishedSession` when the
  // writer stopped with the disc's session left open (CloseUnfinishedSession closes it).
  void Finished(bool written, bool unfinishedSession);

 private:
  void TimedLine(const QString& text, const QColor& colour) { Q_EMIT Line(text, colour, true); }
  // Queues the request's files from the next one on; an MP3 file is decoded first and
  // the queueing goes on when its decode has ended. The writer starts after the last.
  void QueueFiles();
  void DecodeEnded(bool succeeded);
  // After a failed decode: false when the user chose to abort.
  bool SkipFailedDecode(const QString& path);
  // Queues the decoded or own WAVE file of the request's file `row`.
  void AddTrack(qsizetype row, const QString& wav);
  // The CD-Text of the tracks queued (a skipped file has none), the album's first.
  audiocd::TCdText QueuedCdText() const;
  void StartWriter();
  void PlainLine(const QString& text, const QColor& colour) { Q_EMIT Line(text, colour, false); }
  void EndFailed(const QString& reason);
  void EmptyWorkFolder();
  void WriteError(int writeError, int deviceError);
  void WritingComplete();

  TJobHost& host_;
  TCDWriterXP& writer_;
  std::unique_ptr<TMp3Decode> decode_;
  TAudioCdRequest request_;
  std::unique_ptr<TWavNames> wavNames_;
  qsizetype next_ = 0;                 // the request's next file to queue
  std::vector<qsizetype> queuedRows_;  // the request's files queued, in order
  QString decodedWav_;                 // where the running decode writes
  QWidget* questionParent_ = nullptr;
  bool running_ = false;
  bool cancelled_ = false;
  bool writerStarted_ = false;  // the disc may have been written to
  int cachingTrack_ = 0;
  int cachingBlocks_ = 0;
  // The list's own files (canonical paths), which emptying the work folder leaves.
  QSet<QString> sources_;
};

}  // namespace melvaro
