// TAudioCdWriter: writes an audio CD on its own thread through the engine's drive
// object. Track-at-once (the default): every track as 2 352-byte CD-DA sectors after the
// two-second pause the drive records before each track but the first, each track
// closed, then the session and, when asked, the disc. Session-at-once: a cue sheet
// first (SEND CUE SHEET), then the lead-in's CD-Text, the pause before track 1 and the
// music of all tracks as one stream (session_layout.h: gapless with a pause of 0), which
// the drive closes with the lead-out when it is flushed. A drive that cannot write a
// session at once (or its CD-Text), or a disc that is not blank, gets track-at-once;
// OnWriteModeNote says why.
//
// Tracks are queued from RIFF/WAVE files (wav_source.h converts what is not CD audio).
// The events are raised in the order a burn goes (preparing, for each track caching,
// write start and status, closing; then closing the session and the disc; complete),
// or with a write error followed by "cancelled". With a dispatcher they run on its
// main thread and the writer waits for each; without one, on the writer's thread.
// While a job runs the writer owns the drive object: nothing else may use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audiocd/cd_text.h"
#include "audiocd/session_layout.h"
#include "audiocd/wav_source.h"
#include "drive/scsi_device.h"
#include "platform/dispatcher.h"
#include "platform/worker.h"

namespace melvaro::audiocd {

// The pause before each audio track after the first: two seconds of CD audio.
inline constexpr uint32_t kTrackPause = 150;
// The shortest track drives close: four seconds (Red Book).
inline constexpr uint32_t kMinTrackSectors = 300;

struct TAudioTrack {
  std::string path;
  TWavFormat format;
  uint32_t Sectors() const { return format.CdSectors(); }
};

class TAudioCdWriter {
 public:
  using TNotify = std::function<void(TAudioCdWriter* sender)>;
  using TTrackEvent = std::function<void(TAudioCdWriter* sender, int16_t track)>;
  using TTrackBlocks = std::function<void(TAudioCdWriter* sender, int16_t track, int32_t blocks)>;
  using TTrackStatus = std::function<void(TAudioCdWriter* sender, int16_t track,
                                          int32_t blocksWritten, int16_t deviceBufferUsed)>;
  using TWriteErrorEvent =
      std::function<void(TAudioCdWriter* sender, int writeError, int deviceError)>;
  using TPercent = std::function<void(TAudioCdWriter* sender, int16_t percent)>;
  using TBlocks = std::function<void(TAudioCdWriter* sender, int32_t blocks)>;
  using TTextEvent = std::function<void(TAudioCdWriter* sender, const std::string& text)>;
  using TFileErrorEvent =
      std::function<void(TAudioCdWriter* sender, int fileError, const std::string& fileName)>;

  explicit TAudioCdWriter(TSCSIDevice& device);
  // Cancels a running job and waits for its thread.
  ~TAudioCdWriter();
  TAudioCdWriter(const TAudioCdWriter&) = delete;
  TAudioCdWriter& operator=(const TAudioCdWriter&) = delete;

  // The queue; not to be changed while writing (the calls are refused then).
  void ClearTracks();
  int16_t TrackCount() const { return static_cast<int16_t>(tracks_.size()); }
  // Queues a WAVE file as track `index` (0 = first; TrackCount() appends). False, with
  // LastTrackError() telling why, for a file that is not a WAVE file of PCM samples,
  // an index beyond the queue, a full queue (99 tracks) or while writing.
  bool AddAudioTrack(const std::string& path, int index);
  const std::string& LastTrackError() const { return lastTrackError_; }
  const std::vector<TAudioTrack>& Tracks() const { return tracks_; }
  // Sectors the queue takes on a blank disc, pauses included.
  uint32_t TotalSectors() const;
  // The layout of the queue written at once with PauseSectors between tracks.
  TSessionLayout SessionLayout() const;

  // The drive protects itself against buffer under-runs (BUFE) when it can.
  bool BurnProofSupported();
  void EnableBurnProof(bool enable) { burnProof_ = enable; }
  bool BurnProof() const { return burnProof_; }

  // Starts the job; false when one runs, the queue is empty or no drive is current, and,
  // for a session written at once, when a track is shorter than four seconds, the pause
  // is longer than ten seconds or the CD-Text does not fit: LastStartError() then says
  // why. Nothing is sent to the drive before these checks pass.
  bool StartWriting();
  const std::string& LastStartError() const { return lastStartError_; }
  // Asks a running job to stop after the command in progress; "cancelled" follows.
  void CancelWriting() { cancel_ = true; }
  bool Writing() const { return writing_; }
  // Waits for the job's thread to end, running the dispatcher's hand-overs meanwhile.
  void Wait();

  // Options read when a job starts.
  bool TestWrite = false;
  bool CloseDisc = true;
  bool CloseSession = true;
  bool Joliet = false;  // kept for the callers; audio tracks carry no file system
  // Session-at-once, with `PauseSectors` (0 to 750, 75 a second) of silence before each
  // track after the first and `CdText` in the lead-in (nothing when it is empty).
  bool SessionAtOnce = false;
  uint32_t PauseSectors = kTrackPause;
  TCdText CdText;

  TDispatcher* Dispatcher = nullptr;
  TNotify OnClosingDisc;
  TNotify OnClosingSession;
  TNotify OnWritingCancelled;
  TNotify OnWritingComplete;
  TNotify OnPreparingToWrite;
  TTrackBlocks OnTrackWriteStart;
  TTrackStatus OnTrackWriteStatus;
  TWriteErrorEvent OnWriteError;
  TTrackEvent OnClosingTrack;
  TPercent OnReadBufferStatus;
  TTrackBlocks OnCachingTrack;
  TBlocks OnCachingTrackStatus;
  TFileErrorEvent OnTrackFileError;
  // A track shorter than four seconds is completed with `blocks` sectors of silence;
  // raised before its write starts.
  TTrackBlocks OnTrackPadded;
  // The job writes in another way than asked, and why (a line for the job's log).
  TTextEvent OnWriteModeNote;

 private:
  struct TJob;
  struct TSaoJob;
  void Run();
  // Writes the session at once; false when it failed or was cancelled. `fallBack` is
  // set, with nothing written, when the drive or disc needs track-at-once instead.
  bool RunSessionAtOnce(TJob& job, bool& fallBack);
  void Raise(const std::function<void()>& fn);
  void Join();

  TSCSIDevice& device_;
  std::vector<TAudioTrack> tracks_;
  std::string lastTrackError_;
  std::string lastStartError_;
  std::vector<uint8_t> cdTextPacks_;  // of the job being written
  bool burnProof_ = true;
  std::atomic<bool> writing_{false};  // false from the last event on
  std::atomic<bool> cancel_{false};
  TWorker worker_;
};

// Sends write parameters for audio track-at-once: CD-DA track mode, 2 352-byte raw
// sectors, the two-second pause, test write and BUFE as given, and the multisession
// field (3: the disc stays appendable after the session, 0: it is closed with it).
bool SetAudioWriteParameters(TSCSIDevice& device, bool testWrite, bool burnProof,
                             uint8_t multisession);
// The same for a session written at once: write type 2 (session-at-once).
bool SetSessionAtOnceParameters(TSCSIDevice& device, bool testWrite, bool burnProof,
                                uint8_t multisession);

}  // namespace melvaro::audiocd
