// The burn jobs: BurnCompilation, BurnImage and BuildImage through the read-ahead cache,
// and the write thread that prepares the drive for the medium, streams the cache's
// blocks with WRITE (10), flushes, closes track and session by medium kind, restores
// the drive and reports through OnWriteDone on the main thread.
//
// A job's result tells what happened to the disc: the write parameters, the track
// reservation, the flush, the descriptor copy and every closing command end the job
// with the drive's error when they fail; commands that only tune the recording (speed,
// streaming, time stamp, power calibration) are reported on the debug channel and the
// job goes on. Every wait is bounded and looks at the abort flag, and a drive that no
// longer answers at all ends the job at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "burner/disc_burner.h"
#include "drive/busy_retry.h"
#include "drive/messages.h"
#include "platform/thread_priority.h"

namespace melvaro {

std::string TDiscBurner::CurrentFile() {
  std::lock_guard<std::mutex> hold(currentFileLock_);
  return currentFile_;
}

int TDiscBurner::CacheFillPercent() {
  std::lock_guard<std::mutex> hold(cacheLock_);  // the write thread frees the cache
  if (!jobRunning_ || !cache_) return 0;
  const double filled = static_cast<double>(static_cast<uint32_t>(cache_->BufferedBytes()));
  return static_cast<int>(std::nearbyint(filled / cacheSize_ * 100));
}

void TDiscBurner::WaitForJob() {
  writeWorker_.Wait();
}

void TDiscBurner::RaiseWriteDone(const std::string& error) {
  if (!OnWriteDone) return;
  writeWorker_.Raise([this, error] { OnWriteDone(this, error); });
}

// A job cannot start without a drive: nothing would be sent, and nothing would fail.
bool TDiscBurner::DriveMissing() {
  if (ASPIInitialized() && HaId() != kNoDrive) return false;
  if (OnWriteDone) OnWriteDone(this, std::string(msg::kNoDriveSelected));
  return true;
}

// Creates the cache and waits for it to be primed; false (after OnWriteDone on this
// thread) when it fails first.
bool TDiscBurner::StartCache(uint32_t blockSize, TCacheSources sources, int64_t imageLength) {
  WaitForJob();
  // Reset before the starting call returns, so that a poll between it and the write
  // thread's start never shows the previous job's count.
  bytesWritten_ = 0;
  auto cache = std::make_unique<TCacheThread>(cacheSize_, DeviceLock(), blockSize, WritePostGap,
                                              imageLength, std::move(sources));
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    cache_ = std::move(cache);
  }
  for (;;) {
    if (cache_->Primed()) return true;
    const std::string error = cache_->ErrorText();
    if (!error.empty()) {
      {
        std::lock_guard<std::mutex> hold(currentFileLock_);
        currentFile_ = cache_->CurrentFile();
      }
      if (OnWriteDone) OnWriteDone(this, error);
      std::lock_guard<std::mutex> hold(cacheLock_);
      cache_.reset();
      return false;
    }
    // Looked at every 100 ms, and at once when the cache reports either.
    clock_.WaitForEvent(cache_->PrimedOrFailed(), 100);
  }
}

// The header stream, the boot images, the padding and the file table.
TCacheSources TDiscBurner::CompilationSources() {
  TCacheSources sources;
  sources.header = &HeaderStreamForJob();
  sources.bootImages = BootImages();
  sources.padCount = PadBlocks > 0 ? static_cast<uint32_t>(PadBlocks) : 0;
  sources.files = &Files();
  return sources;
}

bool TDiscBurner::BurnCompilation() {
  abort_ = false;
  if (DriveMissing()) return false;
  std::string refusal;
  if (!ClaimForJob(refusal)) return Refuse(refusal);
  const uint8_t kind = MediumKind();
  if (refusal = CheckMediumForJob(kind); !refusal.empty()) return Refuse(refusal);
  const uint32_t blockSize = kind == kKindCdR || kind == kKindCdRw ? 55296 : 65536;
  BurnPreparing = true;
  LayoutImage(false, LayoutRoot());
  BuildHeader(false, LayoutRoot());
  BurnPreparing = false;
  // The earlier files were asked to stay visible: a session without them is not burnt.
  if (!ImportError.empty()) return Refuse(ImportError);
  if (refusal = CheckNextWritable(); !refusal.empty()) return Refuse(refusal);
  if (refusal = CheckRoom(ImageBlockCount, false); !refusal.empty()) return Refuse(refusal);
  imageJob_ = false;
  TCacheSources sources = CompilationSources();
  if (!StartCache(blockSize, std::move(sources), ImageBlockCount * 2048)) {
    ReleaseJobClaim();
    return false;
  }
  StartWriteThread(false);
  return true;
}

bool TDiscBurner::BurnImage(const std::string& fileName) {
  abort_ = false;
  if (DriveMissing()) return false;
  int64_t bytes = 0;
  std::string refusal = CheckImageFile(fileName, bytes);
  if (!refusal.empty()) return Refuse(refusal);
  if (!ClaimForJob(refusal)) return Refuse(refusal);
  const uint8_t kind = MediumKind();
  if (refusal = CheckMediumForJob(kind); !refusal.empty()) return Refuse(refusal);
  const uint32_t blockSize = kind == kKindCdR || kind == kKindCdRw ? 55296 : 65536;
  ImageBlockCount = (bytes + 2047) / 2048;
  if (refusal = CheckImageStart(); !refusal.empty()) return Refuse(refusal);
  if (refusal = CheckRoom(ImageBlockCount, true); !refusal.empty()) return Refuse(refusal);
  imageJob_ = true;
  TCacheSources sources;
  sources.imageFile = fileName;
  if (!StartCache(blockSize, std::move(sources), ImageBlockCount * 2048)) {
    ReleaseJobClaim();
    return false;
  }
  StartWriteThread(false);
  return true;
}

int TDiscBurner::BuildImage(const std::string& fileName, bool direct) {
  if (direct) {
    OnImageDone = [this](const std::string& error) {
      if (OnWriteDone) OnWriteDone(this, error);
    };
    return BuildImageDirect(fileName);
  }
  abort_ = false;
  ISOFileName = fileName;
  LayoutImage(true, LayoutRoot());
  BuildHeader(true, LayoutRoot());
  imageJob_ = false;
  TCacheSources sources = CompilationSources();
  if (StartCache(65536, std::move(sources), ImageBlockCount * 2048)) StartWriteThread(true);
  return 255;
}

void TDiscBurner::StartWriteThread(bool toFile) {
  WaitForJob();
  jobRunning_ = true;
  writeWorker_.Start(Dispatcher, [this, toFile](std::stop_token) { RunWriteThread(toFile); });
}

std::string TDiscBurner::DriveError() const {
  return std::string(msg::kWriterError) + " [" + lastErrorText_ + "]";
}

void TDiscBurner::ReportIgnored(const char* command) {
  DoDebugMessage("<<< " + std::string(command) + " [" + lastErrorText_ + "]", 0);
}

// One WRITE (10), sent again while the drive is busy. False with the job's error text set
// when it fails for good or the job is aborted.
bool TDiscBurner::WriteBlock(uint32_t block, uint32_t bytes, const uint8_t* data,
                             std::string& error) {
  switch (RetryWhileBusy(
      *this, cdb::kWriteBusy,
      [&] { return WriteSectors(block, static_cast<uint16_t>(bytes / 2048), 0x50, bytes, data); },
      [this] { return abort_.load(); })) {
    case TRetryResult::Done:
      return true;
    case TRetryResult::Aborted:
      error = std::string(msg::kOperationAborted);
      return false;
    case TRetryResult::Exhausted:
      error = std::string(msg::kWriterBusy);
      return false;
    case TRetryResult::Failed:
      break;
  }
  error = DriveError();
  return false;
}

void TDiscBurner::RunWriteThread(bool toFile) {
  // Best effort: time-critical when the process may raise a thread's priority.
  SetThreadNice(-5);
  cache_->SetErrorText("");
  // The transfer buffer: each GetBlock hands the next block over in its place.
  auto transfer = std::make_unique<TCacheBlock>();
  const int64_t imageBytes = ImageBlocks() * 2048;
  auto fail = [&](const std::string& error) {
    cache_->SetErrorText(error);
    cache_->Abort();
  };
  uint8_t kind = 0;
  uint8_t track = 1;
  bool bufferPolls = false;
  std::string error;

  if (toFile) {
    std::string destinationError;
    imageFd_ = imageDestination_.Open(ISOFileName, destinationError) ? imageDestination_.Fd() : -1;
    if (imageFd_ < 0) {
      DoDebugMessage(">>> " + destinationError, 0);
      fail(msg::Format(msg::kCantCreateFile, ISOFileName));
      FinishDisc(kind, track);
      return Done(true);
    }
  } else if (!PrepareDrive(kind, track, bufferPolls, error)) {
    fail(error);
  }

  // Stream.
  int32_t a = 0;
  if (!cache_->HasError()) {
    std::lock_guard<TDriveLock> hold(DeviceLock());
    a = cache_->GetBlock(transfer);
  }
  const bool discMode = !toFile;
  if (imageJob_ || toFile) StartBlock = 0;
  uint32_t written = 0;
  int countdown = 5;
  while (a != 0 && !abort_) {
    if (a == -1) {
      cache_->WaitForData(1);
      std::lock_guard<TDriveLock> hold(DeviceLock());
      a = cache_->GetBlock(transfer);
      continue;
    }
    uint32_t bytes = static_cast<uint32_t>(a);
    if (discMode && kind != kKindCdR && kind != kKindCdRw) {
      // Every WRITE of a compilation on DVD media carries 32 blocks, an image's last one
      // whole 16-block ECC units (restricted overwrite takes nothing else); past the
      // image's end they are zeros.
      const uint32_t unit = imageJob_ ? 32768 : 65536;
      const uint32_t padded = (bytes + unit - 1) / unit * unit;
      std::memset(transfer->data.data() + bytes, 0, padded - bytes);
      bytes = padded;
    }
    {
      std::lock_guard<std::mutex> hold(currentFileLock_);
      currentFile_ = cache_->CurrentFile();
    }
    bytesWritten_ = std::min<int64_t>(bytesWritten_ + bytes, imageBytes);
    if (discMode) {
      if (countdown == 0 && bufferPolls) {
        uint32_t length, free;
        bufferPolls = ReadBufferCapacity(length, free);
        countdown = 5;
      }
      --countdown;
      if (!WriteBlock(StartBlock + written, bytes, transfer->data.data(), error)) {
        fail(error);
        break;
      }
    } else {
      size_t done = 0;
      while (done < bytes) {
        const ssize_t n = write(imageFd_, transfer->data.data() + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (done < bytes) {
        fail(msg::Format(msg::kCantCreateFile, ISOFileName) + ": " +
             std::strerror(errno ? errno : ENOSPC));
        break;
      }
    }
    written += bytes / 2048;
    // The next block.
    for (;;) {
      if (abort_) break;
      {
        std::lock_guard<TDriveLock> hold(DeviceLock());
        a = cache_->GetBlock(transfer);
      }
      if (cache_->HasError()) {
        a = 0;
        break;
      }
      if (a != -1) break;
      cache_->WaitForData(1);
    }
  }
  if (abort_ && cache_->ErrorText().empty()) fail(std::string(msg::kOperationAborted));
  if (!toFile && cache_->ErrorText().empty() && !CompleteShortTrack(kind, written, error))
    fail(error);
  if (toFile && cache_->ErrorText().empty()) return Done(true);
  FinishDisc(kind, track);
  Done(toFile);
}

// A CD track holds at least 300 blocks (four seconds, Red Book); drives refuse to close
// a shorter one. A shorter track, an image's or a compilation's without its post-gap, is
// completed with zero blocks.
bool TDiscBurner::CompleteShortTrack(uint8_t kind, uint32_t written, std::string& error) {
  if (!(kind < kKindDvdRom || kind >= kKindDdcdRom) || written >= 300) return true;
  DoDebugMessage(">>> " + msg::Format(msg::kTrackPadded, written, 300 - written), 1);
  const std::vector<uint8_t> zeros(27 * 2048, 0);
  while (written < 300) {
    const uint32_t n = std::min<uint32_t>(27, 300 - written);
    if (!WriteBlock(StartBlock + written, n * 2048, zeros.data(), error)) return false;
    written += n;
  }
  return true;
}

void TDiscBurner::Done(bool toFile) {
  std::string error;
  std::vector<std::string> sourceErrors;
  {
    std::lock_guard<TDriveLock> hold(DeviceLock());
    std::lock_guard<std::mutex> file(currentFileLock_);
    currentFile_ = cache_->CurrentFile();
    error = cache_->ErrorText();
    sourceErrors = cache_->SourceErrors();
  }
  // Sources made up with zeros: the disc is whole, but it does not hold those files.
  for (const std::string& text : sourceErrors) DoDebugMessage(">>> " + text, 0);
  if (error.empty() && !sourceErrors.empty()) error = sourceErrors.front();
  jobRunning_ = false;
  cache_->Wait();
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    cache_.reset();
  }
  if (toFile && imageFd_ >= 0) {
    imageFd_ = -1;
    // The image replaces an earlier file of its name only when it is complete.
    std::string commitError;
    if (!error.empty())
      imageDestination_.Discard();
    else if (!imageDestination_.Commit(commitError))
      error = msg::Format(msg::kCantCreateFile, ISOFileName) + ": " + commitError;
  }
  ReleaseJobClaim();
  transport_.SetReleaseHandleAfterCommand(true);
  {
    std::lock_guard<std::mutex> file(currentFileLock_);
    currentFile_.clear();
  }
  RaiseWriteDone(error);
}

}  // namespace melvaro
