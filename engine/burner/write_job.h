// TWriteJob: one data write job on a thread of its own: a laid-out image (a
// compilation's, or an image file's) streamed through the read-ahead cache to the disc in
// a drive, or to an image file.
//
// On a disc the job prepares the drive for the medium, writes the cache's blocks with
// WRITE (10), flushes, closes track and session the way the medium needs and gives the
// drive its own settings back (burn_sequence.cpp). What the medium decides (its kind, a
// disc written at once, a format started) is the job's own state. The job's end is
// handed to the main thread through the dispatcher (OnDone); OnFinalizing is raised on
// the write thread when the data are written and flushing begins.
//
// A job's result tells what happened to the disc: the write parameters, the track
// reservation, the flush, the descriptor copy and every closing command end the job
// with the drive's error when they fail; commands that only tune the recording (speed,
// streaming, time stamp, power calibration) are reported on the debug channel and the
// job goes on. Every wait is bounded and looks at the abort flag, and a drive that no
// longer answers at all ends the job at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burner/stream_check.h"
#include "drive/scsi_device.h"
#include "platform/image_destination.h"
#include "platform/worker.h"
#include "writing/cache_thread.h"

namespace melvaro {

// What a write job is given: the target, the image as laid out, and the drive's options.
struct TWriteRequest {
  enum class TTarget : uint8_t {
    Disc,         // a compilation at the next writable block, its descriptor copy at 0
    ImageOnDisc,  // an image file from block 0, blocks as read
    File,         // an image file written on the disk
  };
  TTarget target = TTarget::Disc;
  std::string fileName;  // File: the image file
  TCacheSources sources;
  uint32_t cacheSize = 4194304;
  uint32_t blockSize = 65536;
  bool postGap = true;  // the cache completes a short image to 300 blocks
  // The layout: the image's blocks (ImageBlockCount; what the cache reads), the blocks
  // it takes on the disc (ImageBlocks: 300 at the least with the post-gap), its start.
  int64_t imageBlockCount = 0;
  int64_t imageBlocks = 0;
  uint32_t startBlock = 0;
  // Overwritable media: the descriptor set copied to block 0 after the data.
  const std::vector<uint8_t>* descriptorCopy = nullptr;
  size_t descriptorCopyLength = 0;
  // The drive's options.
  bool testWrite = false;
  bool underrun = true;
  bool finalizeDisc = false;
  bool finalizeTrack = true;
  bool performOpc = false;
  uint16_t readSpeed = 0;
  uint16_t writeSpeed = 0;
  // The drive was claimed for the job: it is released at the job's end.
  bool releaseClaim = false;
  // Disc targets, not in a test write: after the burn the drive reads back the image's
  // blocks and they are compared with the stream written (TVerifyResult).
  bool verify = false;
  // What a block of the image holds, for the report of one that differs (the file's
  // disc path, or the area). Called on the write thread.
  std::function<std::string(uint32_t block)> placeOfBlock;
  // File target: the SHA-256 of the bytes written is kept, and written beside the
  // complete image as fileName + ".sha256" (WriteSha256File).
  bool checksumFile = false;
};

// How the read-back of a verified job ended.
struct TVerifyResult {
  enum class TOutcome : uint8_t {
    None,        // not verified: not asked for, or the burn itself failed
    Ok,          // every block read back as written
    Differs,     // `block` reads back other than it was written
    Unreadable,  // the drive could not read `block`: `driveText` says why
    Aborted,     // the user stopped the verify
  };
  TOutcome outcome = TOutcome::None;
  uint32_t blocks = 0;    // the image's blocks, read back from `start`
  uint32_t start = 0;     // the disc block of the image's first
  std::string sha256;     // Ok: the SHA-256 of the image's bytes, written and read back
  uint32_t block = 0;     // Differs, Unreadable: the disc block
  std::string place;      // Differs, Unreadable: the file that holds it, or the area
  std::string driveText;  // Unreadable: the drive's text
};

class TWriteJob {
 public:
  TWriteJob(TSCSIDevice& drive, TDispatcher*& dispatcher);
  // Aborts a running job and waits for it.
  ~TWriteJob();
  TWriteJob(const TWriteJob&) = delete;
  TWriteJob& operator=(const TWriteJob&) = delete;

  // Starts the cache on the request's sources, waits (on the caller's thread, by its
  // event) until it is primed, then starts the write thread. False when the cache
  // failed first: nothing was written, `error` tells why.
  bool Start(TWriteRequest request, std::string& error);
  // Asks the running job to stop: the drive is flushed, the track is not closed and the
  // job ends with "OPERATION ABORTED BY USER". Any thread.
  void Abort() { abort_ = true; }
  void ClearAbort() { abort_ = false; }
  bool Aborted() const { return abort_; }
  // Waits for the write thread to end (OnDone has then run); on the main thread the
  // calls handed to it run meanwhile.
  void Wait() { worker_.Wait(); }

  // Progress, safe to poll from any thread.
  bool Running() const { return running_; }
  int64_t BytesWritten() const { return bytesWritten_; }
  // What BytesWritten runs to: the image file's size for an image burnt, else the laid-out
  // image's blocks (with the post-gap) times 2048. Set when the job starts.
  int64_t TotalBytes() const { return totalBytes_; }
  void ResetBytesWritten() { bytesWritten_ = 0; }
  std::string CurrentFile();
  // How full the read-ahead cache is (0 to 100; 0 when no job runs).
  int CacheFillPercent();
  // The source file a job that failed before writing was reading.
  void SetCurrentFile(const std::string& path);
  // Whether the running job is reading the disc back; BytesWritten then counts the
  // blocks read, scaled to TotalBytes.
  bool Verifying() const { return verifying_; }
  // How the last job's verify ended; read once the job has ended (from OnDone on).
  const TVerifyResult& LastVerify() const { return verify_; }
  // The SHA-256 (hex) of the last image file written with checksumFile, empty otherwise.
  const std::string& LastImageSha256() const { return imageSha256_; }

  std::function<void(const std::string& error)> OnDone;
  std::function<void()> OnFinalizing;
  // The burn has ended and the read-back begins (on the write thread).
  std::function<void()> OnVerifying;

 private:
  // The write thread (write_job.cpp).
  void Run();
  bool WriteBlock(uint32_t block, uint32_t bytes, const uint8_t* data, std::string& error);
  bool CompleteShortTrack(uint32_t written, std::string& error);
  void Fail(const std::string& error);
  void Done();
  std::string DriveError() const;
  void ReportIgnored(const char* command);
  // The read-back of a verified burn (verify.cpp). False with `error` set when the disc
  // does not hold what was written, cannot be read, or the user stopped it.
  bool VerifyWritten(std::string& error);
  uint32_t UnreadableBlock(uint32_t block, uint32_t count, uint8_t* buffer);

  // The drive's side by medium (burn_sequence.cpp).
  uint32_t BlocksToWrite() const;
  bool PrepareDrive(bool& bufferPolls, std::string& error);
  bool FormatDvdPlusRw(bool restart, std::string& error);
  bool GrowFormattedArea(uint32_t end, std::string& error);
  void SetLayerBreak(uint32_t end);
  bool WriteDescriptorCopy(std::string& error);
  bool CloseSession(std::string& error);
  bool CloseStep(const std::function<bool()>& send, bool immediate, bool sendAgain,
                 std::string& error);
  void FinishDisc();

  TSCSIDevice& drive_;
  TDispatcher*& dispatcher_;  // the owner's, as it stands when a job starts
  TWriteRequest request_;
  std::mutex cacheLock_;  // changes of cache_, against CacheFillPercent on other threads
  std::unique_ptr<TCacheThread> cache_;
  TWorker worker_;
  std::atomic<bool> abort_{false};
  std::atomic<bool> running_{false};
  std::atomic<int64_t> bytesWritten_{0};
  std::atomic<int64_t> totalBytes_{0};
  std::atomic<bool> verifying_{false};
  TStreamCheck check_;
  TVerifyResult verify_;
  TSha256 imageSha_;
  std::string imageSha256_;
  std::mutex currentFileLock_;
  std::string currentFile_;
  // What the medium decides, found by the drive's preparation.
  uint8_t kind_ = 0;
  uint8_t track_ = 1;         // the track the session is written as
  bool discAtOnce_ = false;   // a DVD-RW that takes one disc-at-once session only
  bool quickGrown_ = false;   // the formatted area of a DVD-RW was grown for this session
  bool plusRwClose_ = false;  // a DVD+RW's background format runs: closed at the end
  int imageFd_ = -1;
  TImageDestination imageDestination_;
};

}  // namespace melvaro
