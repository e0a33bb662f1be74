// The Audio CD job of the job dialog: the audio writer's drive and speed list when a
// "Burn CD" job is set up, the Start step (MP3 files decoded into the work folder,
// every track queued, the writer started), the writer's events written into the
// dialog's log, bars and progress fields, and the end of the job.
#pragma once

#include <QSet>
#include <QString>
#include <functional>

#include "jobs/audio_job.h"

namespace melvaro {

class TBurningForm;
class TCDWriterXP;
class TDecodeForm;
class TJobHost;

class TAudioCdBurn final : public TAudioCdJob {
 public:
  // Binds the writer's events to this job.
  TAudioCdBurn(TBurningForm& form, TJobHost& mainWindow, TCDWriterXP& writer, TDecodeForm& decoder);
  ~TAudioCdBurn() override;

  void PrepareAudioJob() override;
  void FillAudioSpeedList() override;
  void StartBurnAudioCd() override;
  void AbortAudioCd() override;
  bool WritingAudioCd() const override;
  void WaitForAudioCd() override;
  void EjectAudioCd() override;

  // Decodes one MP3 file to `wavPath`, waiting in the event loop; true when it counts
  // as done (see TDecodeForm).
  bool DecodeToWav(const QString& mp3Path, const QString& wavPath);
  // The work folder: [Burn Audio CD] Work Dir of Option.ini, else the program folder's
  // temp folder. Tests replace it.
  std::function<QString()> WorkFolder;

  // The event handlers (public for tests; the writer calls them on the main thread).
  void PreparingToWrite();
  void CachingTrack(int track, int blocksToCache);
  void CachingTrackStatus(int blocksCached);
  void TrackWriteStart(int track, int blocksToWrite);
  void TrackPadded(int track, int blocks);
  void TrackWriteStatus(int track, int blocksWritten, int deviceBufferUsed);
  void ReadBufferStatus(int readBufferUsed);
  void ClosingTrack();
  void ClosingSession();
  void ClosingDisc();
  void TrackFileError(int fileError, const QString& fileName);
  void WriteError(int writeError, int deviceError);
  void WritingCancelled();
  void WritingComplete();

  int CachingTrackNumber() const { return cachingTrack_; }

 private:
  void EmptyWorkFolder();
  // The end of a job that wrote nothing or stopped: `reason` in red, Discard offered.
  void EndFailed(const QString& reason);

  TBurningForm& form_;
  TJobHost& main_;
  TCDWriterXP& writer_;
  TDecodeForm& decoder_;
  int cachingTrack_ = 0;
  int cachingBlocks_ = 0;
  // The list's own files (canonical paths), which emptying the work folder leaves.
  QSet<QString> sources_;
};

}  // namespace melvaro
