// TDiscJob: a job of the engine's disc burner (a data disc, an image built, an image
// burnt) as an object: a request in, signals out, no widget touched.
//
// Start lays the compilation out and starts the engine's job; the engine's events come
// back as signals on the main thread: the log's lines, the image's size, the start of
// the writing, the finalizing, and the end with what it left. Progress() is the snapshot
// a progress timer reads. Questions go through the prompter (with `QuestionParent` as
// their owner). The job dialog is a view of it; tests drive it directly.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "jobs/job_kind.h"
#include "platform/worker.h"

namespace melvaro {

class TDiscBurner;
class TJobHost;
class TJobSettings;

struct TDiscJobRequest {
  TJobKind kind = TJobKind::DataDisc;
  uint16_t writeSpeed = 0;  // kB/s; 0: the fastest
  QString imagePath;        // the image built, or burnt
  bool quickBuild = false;  // an image written straight from the files, on this thread
  bool showLayout = false;  // the layout window before a data burn
  uint8_t importSession = 0;
  bool verify = false;       // a burn: the data read back and compared
  bool checksumFile = true;  // an image built: its .sha256 file beside it
};

struct TDiscJobProgress {
  int64_t imageBlocks = 0;
  int64_t bytesWritten = 0;
  int cachePercent = 0;
  uint32_t deviceBufferSize = 0;
  uint32_t deviceBufferFree = 0;
};

struct TDiscJobEnd {
  QString error;                   // empty: done
  bool written = false;            // false: stopped before anything was written
  bool unfinishedSession = false;  // the disc's last session was left open
};

class TDiscJob final : public QObject {
  Q_OBJECT

 public:
  TDiscJob(TJobHost& host, TJobSettings& settings, QObject* parent = nullptr);
  ~TDiscJob() override;

  void Start(const TDiscJobRequest& request);
  // From any thread. Before the engine's job has started, the job ends unwritten.
  void Cancel();
  bool Running() const { return running_; }
  const TDiscJobRequest& Request() const { return request_; }
  TDiscJobProgress Progress() const;

  // Hooks: the owner of questions; a wait that keeps the windows responsive; the layout
  // window before a burn (false: the user backed out; unset: skipped).
  QWidget* QuestionParent = nullptr;
  std::function<void(int milliseconds)> Wait;
  std::function<bool()> ShowLayoutBeforeBurn;

 Q_SIGNALS:
  // A line of the log: `timed` lines take the time in front ("Start burning." style).
  void Line(const QString& text, const QColor& colour, bool timed);
  // The size of the image the job writes, once it is laid out.
  void Laid(int64_t blocks);
  // The drive's buffer size, for its gauge.
  void DeviceBuffer(uint32_t bytes);
  // The writing (or building) has started: a progress timer may run.
  void WritingStarted();
  void Finalizing();
  // The job has ended, before its final line.
  void Ending();
  void Finished(const TDiscJobEnd& end);

 private:
  void StartBuildImage();
  void StartBurnImage();
  void StartBurnDataDisc();
  bool FillCompilation(uint8_t importSession);
  void Stop(const QString& reason);
  void WriteDone(const QString& error);
  void VerifyLine();
  void TimedLine(const QString& text, const QColor& colour) { Q_EMIT Line(text, colour, true); }
  void PlainLine(const QString& text, const QColor& colour) { Q_EMIT Line(text, colour, false); }
  TDiscBurner& Burner();

  TJobHost& host_;
  TJobSettings& settings_;
  TDiscJobRequest request_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  // The quick image build: it copies every file on a thread of its own.
  TWorker quickBuild_;
  // Whether the user cancelled before the engine's job started (the job then ends).
  bool StoppedByCancel();
};

}  // namespace melvaro
