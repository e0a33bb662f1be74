// TCDWriterXP: Melvaro's audio CD writer component. It offers the members of the audio
// CD writer control the program was designed around, built on the engine's drive layer
// over every CD recorder the transport reaches (virtual recorders included). A "drive"
// here is a drive that can write CD-R media, numbered from 0 in the order of the
// engine's drive list.
//
// The track and writing members queue WAVE files and write them with the engine's
// audio CD writer (audiocd/audio_cd_writer.h) on its own thread; the events are raised
// on the main thread, the writer waiting for each handler.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiocd/audio_cd_writer.h"
#include "drive/scsi_device.h"
#include "platform/dispatcher.h"

namespace melvaro {

class TCDWriterXP {
 public:
  // Uses its own drive object on `transport`. The drives are found when the transport
  // is initialised (see Refresh).
  // Events go through `dispatcher`; none: the Qt main-thread dispatcher.
  explicit TCDWriterXP(TTransport& transport = ProcessTransport(), TClock& clock = SystemClock(),
                       TDispatcher* dispatcher = nullptr);
  ~TCDWriterXP();
  TCDWriterXP(const TCDWriterXP&) = delete;
  TCDWriterXP& operator=(const TCDWriterXP&) = delete;

  // Finds the CD recorders again (after the transport was initialised or reset). No
  // drive is selected afterwards.
  void Refresh();

  int16_t DriveCount() const { return static_cast<int16_t>(drives_.size()); }
  // The three parts of a drive entry: the drive letter ("E"), its name (vendor and
  // product, "MELVARO VIRTUAL CD-RW") and its detail (the firmware revision). Empty
  // for an index out of range.
  QString DriveLetterAt(int16_t index) const;
  QString DriveNameAt(int16_t index) const;
  QString DriveDetailAt(int16_t index) const;
  // Makes drive `index` the one the other members act on; false for an index out of
  // range or a drive that no longer answers.
  bool SelectDrive(int16_t index);
  int16_t SelectedDrive() const { return selected_; }
  // Unlocks and opens the tray of the selected drive; false without a drive or when
  // the drive refused.
  bool EjectDisc();
  // A CD-R or CD-RW that can still be written is in the selected drive and ready.
  bool DiscLoaded();
  // 0 for an empty disc; otherwise the blocks already recorded (at least 1).
  int32_t RecordedSize();
  // The selected drive's fastest CD write speed in CD speed steps (176.4 kB/s), 0
  // without a drive.
  int16_t GetWriterMaxSpeed();
  // Sets the CD write speed in speed steps (0 or less: the fastest); false without a
  // drive.
  bool SetWriterSpeed(int16_t speed);

  // The track queue (not changed while writing). AddAudioTrack queues a WAVE file as
  // track `index` (from 0; TrackCount() appends); false for a file that cannot be
  // written (LastTrackError() says why) or an index beyond the queue.
  void ClearTracks();
  int16_t TrackCount() const;
  bool AddAudioTrack(const QString& path, int16_t index);
  QString LastTrackError() const;
  // The queue's length on a blank disc in sectors (75 a second), pauses included.
  int32_t TotalBlocks() const;

  // Buffer under-run protection: asked for, and whether the selected drive has it.
  bool EnableBurnProof(bool enable);
  bool BurnProofSupported();
  // Called before StartWriting. PrepareDrive: 0 when the selected drive is ready, -1
  // otherwise. PrepareWrite: the sectors the queue takes, -1 when it is empty.
  int32_t PrepareDrive(int32_t reserved);
  int32_t PrepareWrite();
  // Starts writing the queue to the selected drive with the options below; false when
  // it cannot start (no drive, no tracks, writing already). Then the events report.
  bool StartWriting();
  // Stops a running write; OnWritingCancelled follows. Nothing happens otherwise.
  void CancelWriting();
  bool Writing() const { return writer_->Writing(); }
  // Waits until the writer's thread has ended (running the handed-over events).
  void WaitForWriting() { writer_->Wait(); }

  bool TestWrite = false;
  bool CloseDisc = true;
  bool CloseSession = true;
  bool Joliet = false;
  // Disc-at-once: the whole disc written as one session, PauseSectors (0 to 750) of
  // silence before each track after the first (0: gapless), CdText in its lead-in.
  bool SessionAtOnce = false;
  uint32_t PauseSectors = audiocd::kTrackPause;
  audiocd::TCdText CdText;
  // Why the last StartWriting refused to start (a disc-at-once check); empty otherwise.
  QString LastStartError() const;

  using TNotify = std::function<void(TCDWriterXP* sender)>;
  using TTrackBlocks = std::function<void(TCDWriterXP* sender, int16_t track, int32_t blocks)>;
  using TTrackStatus = std::function<void(TCDWriterXP* sender, int16_t track, int32_t blocksWritten,
                                          int16_t deviceBufferUsed)>;
  std::function<void(TCDWriterXP* sender)> OnClosingDisc;
  TNotify OnClosingSession;
  TNotify OnWritingCancelled;
  TNotify OnWritingComplete;
  TNotify OnPreparingToWrite;
  TTrackBlocks OnTrackWriteStart;  // track from 1, its sectors
  TTrackStatus OnTrackWriteStatus;
  std::function<void(TCDWriterXP* sender, int writeError, int deviceError)> OnWriteError;
  std::function<void(TCDWriterXP* sender, int16_t track)> OnClosingTrack;
  std::function<void(TCDWriterXP* sender, int16_t readBufferUsed)> OnReadBufferStatus;
  TTrackBlocks OnCachingTrack;
  std::function<void(TCDWriterXP* sender, int32_t blocksCached)> OnCachingTrackStatus;
  std::function<void(TCDWriterXP* sender, int fileError, const QString& fileName)> OnTrackFileError;
  // A track shorter than four seconds is completed with `blocks` sectors of silence.
  TTrackBlocks OnTrackPadded;
  // Why the disc is written track-at-once although disc-at-once was asked for.
  std::function<void(TCDWriterXP* sender, const QString& text)> OnWriteModeNote;

  // The drive object (the writing members use it).
  TSCSIDevice& Device() { return *device_; }

 private:
  struct TDrive {
    std::string id;  // the engine's drive list entry ("H:T:L,X: ...")
    QString letter;
    QString name;
    QString detail;
  };
  bool Selected() const { return selected_ >= 0; }

  void BindEvents();

  std::unique_ptr<TSCSIDevice> device_;
  std::unique_ptr<audiocd::TAudioCdWriter> writer_;
  TDispatcher* dispatcher_ = nullptr;
  std::vector<TDrive> drives_;
  int16_t selected_ = -1;
};

}  // namespace melvaro
