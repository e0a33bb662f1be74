// TDiscBurner: the one object through which the application reaches the disc engine: the
// drive (it is a TSCSIDevice) with the compilation it burns (a member, Compilation()),
// and the jobs that write one to the other.
//
// A job (BuildImage with Direct false, BurnCompilation, BurnImage) is started from the
// main thread, checked and prepared there, and runs as a TWriteJob on two threads of its
// own: the read-ahead cache and the write thread. One job runs at a time; while it runs
// the main thread only polls the progress accessors below and may call AbortOperation.
// The job ends with OnWriteDone, handed to the main thread through Dispatcher when one
// is set (the write thread waits for the handler to return), else run on the write
// thread. A job refused or failed before its write thread starts (a source that cannot
// be opened) reports through OnWriteDone on the calling thread, before the starting
// call returns false.
#pragma once

#include <functional>
#include <string>

#include "burner/write_job.h"
#include "compilation/compilation.h"
#include "drive/scsi_device.h"

namespace melvaro {

class TDiscBurner : public TSCSIDevice {
 public:
  using TWriteDoneEvent = std::function<void(TDiscBurner* sender, const std::string& error)>;
  using TNotifyEvent = std::function<void(TDiscBurner* sender)>;

  explicit TDiscBurner(TTransport& transport = ProcessTransport(), TClock& clock = SystemClock());
  ~TDiscBurner() override;

  // The compilation: the tree of files and folders, its layout and its image header.
  TCompilation& Compilation() { return compilation_; }
  const TCompilation& Compilation() const { return compilation_; }
  // The tree's root, for the views that walk it.
  TDEntry* RootDir() const { return compilation_.RootDir(); }

  // Lays the compilation out for an image file (toFile) or for the disc in the drive:
  // for a disc the medium is asked for, with BurnPreparing the block the new session
  // starts at, and with the compilation's ImportSessionNumber the earlier session is
  // imported into `root` (the tree's root by default) first. Returns 1.
  int LayoutImage(bool toFile, TDEntry* root = nullptr);
  // Builds the laid-out compilation's image header (and turns the drive's debug reports
  // back on, which the layout turned off).
  bool BuildHeader(bool toFile, TDEntry* root = nullptr) {
    const bool built = compilation_.BuildHeader(toFile, root);
    DoDebug = true;
    return built;
  }
  // The session import and the extraction of an imported file, from this drive's disc.
  bool ImportSession(uint8_t session, TDEntry* root = nullptr) {
    return compilation_.ImportSession(*this, session, root);
  }
  int ExtractFile(const TFEntry* entry, const std::string& destName) {
    return compilation_.ExtractFile(*this, entry, destName);
  }
  // The block a new session starts at, as the drive gives it (next_writable.cpp): the
  // volume's end on media written in place, else the next writable address of the
  // incomplete or invisible track. False when the drive does not answer.
  bool NextWritableAddress();
  // Set around a layout for a burn: the layout asks for the next writable block.
  bool BurnPreparing = false;
  // The last NextWritableAddress: its block, and whether it is valid (sequential media)
  // or the medium is written in place.
  uint32_t NextWritable = 0;
  bool NextWritableValid = false;

  // Writes the compilation to an image file. Direct: on the caller's thread; returns 1
  // after OnWriteDone; throws std::system_error when a file cannot be read or written.
  // Otherwise through the cache and the write thread: returns 255 at once, the job ends
  // with OnWriteDone.
  int BuildImage(const std::string& fileName, bool direct);
  // Burns the compilation to the disc in the current drive. True when the write thread
  // was started; False when the job was refused or the cache failed before priming
  // (reported through OnWriteDone already).
  bool BurnCompilation();
  // Burns an image file from block 0. False when it cannot be opened, is refused, or the
  // cache failed before priming (reported through OnWriteDone).
  bool BurnImage(const std::string& fileName);
  // Asks the running job to stop: the drive is flushed, the track is not closed and
  // OnWriteDone reports "OPERATION ABORTED BY USER". Any thread.
  void AbortOperation() { job_.Abort(); }
  // Waits for the write thread of the last job to end (OnWriteDone has then run). On the
  // main thread the calls handed to it run meanwhile, so OnWriteDone runs here when the
  // job ends during the wait; from OnWriteDone itself it returns at once.
  void WaitForJob() { job_.Wait(); }
  // Progress, safe to poll from any thread while a job runs: whether it runs, the bytes
  // sent so far (at most TotalBytes), the source file being read, and how full the
  // read-ahead cache is (0 to 100; 0 when no job runs).
  bool JobRunning() const { return job_.Running(); }
  int64_t BytesWritten() const { return job_.BytesWritten(); }
  // What BytesWritten of the last job started runs to: for BurnImage the image file's
  // size (zeros completing its last block and a short CD track are not counted), else
  // Compilation().ImageBlocks() * 2048. Valid once the starting call has returned true.
  int64_t TotalBytes() const { return job_.TotalBytes(); }
  std::string CurrentFile() { return job_.CurrentFile(); }
  int CacheFillPercent() { return job_.CacheFillPercent(); }

  // The read-ahead cache size in bytes: at least 2 MiB, a multiple of 2048.
  void SetCacheSize(uint32_t bytes);
  uint32_t CacheSize() const { return cacheSize_; }

  // Close the track and session after the data (off: the session stays open).
  bool FinalizeTrack = true;
  // Send OPC information before writing (not on DVD-RAM, not in a test write).
  bool PerformOPC = false;
  // Verify written data: after BurnCompilation or BurnImage (not in a test write) the
  // drive reads back the blocks of the image it wrote, which are compared with what was
  // written; a disc that differs, or cannot be read, ends the job with an error
  // (LastVerify tells which). The disc is not ejected before the read-back ends.
  bool Verify = false;
  // How the last burn's verify ended (TVerifyResult::TOutcome::None when it was not
  // verified). Read from OnWriteDone on.
  TVerifyResult LastVerify() const { return job_.LastVerify(); }
  // Whether the running job is reading the disc back (BytesWritten then counts that).
  bool Verifying() const { return job_.Verifying(); }
  // BuildImage writes ISOFileName + ".sha256" beside a complete image, in the form
  // sha256sum -c reads. LastImageSha256 is its digest (hex) once the job has ended.
  bool WriteChecksum = true;
  std::string LastImageSha256() const { return imageSha256_; }
  // The image file BuildImage writes (set by BuildImage itself).
  std::string ISOFileName;
  std::string Version = "1.23";
  // The job's end: the error text, empty on success. See the top of this file for the
  // thread it runs on.
  TWriteDoneEvent OnWriteDone;
  // The data has been written and flushing begins. Raised on the write thread: a
  // handler that touches the user interface hands its work to the main thread itself.
  TNotifyEvent OnFinalizingTrack;
  // The burn has ended and the verify's read-back begins. Raised on the write thread,
  // as OnFinalizingTrack.
  TNotifyEvent OnVerifying;

 private:
  // Checks before a job sends its first write (job_checks.cpp).
  bool DriveMissing();
  bool ClaimForJob(std::string& error);
  void ReleaseJobClaim();
  bool Refuse(const std::string& error);
  std::string CheckMediumForJob(uint8_t kind);
  static std::string CheckImageFile(const std::string& fileName, int64_t& bytes);
  std::string CheckRoom(int64_t blocks, bool fromBlockZero);
  std::string CheckNextWritable();
  std::string CheckImageStart();

  // The request of a job over the laid-out compilation (burn_jobs.cpp).
  TWriteRequest CompilationRequest(TWriteRequest::TTarget target, uint32_t blockSize);
  bool Start(TWriteRequest request);

  TCompilation compilation_;
  uint32_t cacheSize_ = 4194304;
  bool jobClaim_ = false;  // the job claimed the drive and releases it at its end
  TWriteJob job_{*this, Dispatcher};
  std::string imageSha256_;  // of the last image built, direct or through the job
};

}  // namespace melvaro
