// TWriteJob: the cache's start, the write thread's stream of blocks to the disc or the
// image file, and the job's end.
#include "burner/write_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "drive/busy_retry.h"
#include "drive/messages.h"
#include "platform/thread_priority.h"

namespace melvaro {

TWriteJob::TWriteJob(TSCSIDevice& drive, TDispatcher*& dispatcher)
    : drive_(drive), dispatcher_(dispatcher) {}

TWriteJob::~TWriteJob() {
  Abort();
  Wait();
}

std::string TWriteJob::CurrentFile() {
  std::lock_guard<std::mutex> hold(currentFileLock_);
  return currentFile_;
}

void TWriteJob::SetCurrentFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(currentFileLock_);
  currentFile_ = path;
}

int TWriteJob::CacheFillPercent() {
  std::lock_guard<std::mutex> hold(cacheLock_);  // the write thread frees the cache
  if (!running_ || !cache_) return 0;
  const double filled = static_cast<double>(static_cast<uint32_t>(cache_->BufferedBytes()));
  return static_cast<int>(std::nearbyint(filled / request_.cacheSize * 100));
}

bool TWriteJob::Start(TWriteRequest request, std::string& error) {
  Wait();
  request_ = std::move(request);
  // Reset before the starting call returns, so that a poll between it and the write
  // thread's start never shows the previous job's count.
  bytesWritten_ = 0;
  verify_ = TVerifyResult();
  imageSha256_.clear();
  imageSha_.Reset();
  totalBytes_ =
      request_.target == TWriteRequest::TTarget::ImageOnDisc && request_.sources.imageFileBytes > 0
          ? std::min(request_.sources.imageFileBytes, request_.imageBlocks * 2048)
          : request_.imageBlocks * 2048;
  auto cache = std::make_unique<TCacheThread>(request_.cacheSize, drive_.DeviceLock(),
                                              request_.blockSize, request_.postGap,
                                              request_.imageBlockCount * 2048, request_.sources);
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    cache_ = std::move(cache);
  }
  for (;;) {
    if (cache_->Primed()) break;
    error = cache_->ErrorText();
    if (!error.empty()) {
      SetCurrentFile(cache_->CurrentFile());
      std::lock_guard<std::mutex> hold(cacheLock_);
      cache_.reset();
      return false;
    }
    // Looked at every 100 ms, and at once when the cache reports either.
    drive_.Clock().WaitForEvent(cache_->PrimedOrFailed(), 100);
  }
  running_ = true;
  worker_.Start(dispatcher_, [this](std::stop_token) { Run(); });
  return true;
}

std::string TWriteJob::DriveError() const {
  return std::string(msg::kWriterError) + " [" + drive_.LastErrorText() + "]";
}

void TWriteJob::ReportIgnored(const char* command) {
  drive_.DoDebugMessage("<<< " + std::string(command) + " [" + drive_.LastErrorText() + "]", 0);
}

void TWriteJob::Fail(const std::string& error) {
  // The job's first failure stands; a later one only when there was none. Each is
  // reported, so that the job's record holds every failure in its order.
  drive_.DoDebugMessage("<<< " + error, 0);
  if (cache_->ErrorText().empty()) cache_->SetErrorText(error);
  cache_->Abort();
}

// One WRITE (10), sent again while the drive is busy. False with the job's error text set
// when it fails for good or the job is aborted.
bool TWriteJob::WriteBlock(uint32_t block, uint32_t bytes, const uint8_t* data,
                           std::string& error) {
  switch (RetryWhileBusy(
      drive_, cdb::kWriteBusy,
      [&] {
        return drive_.WriteSectors(block, static_cast<uint16_t>(bytes / 2048), 0x50, bytes, data);
      },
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

void TWriteJob::Run() {
  // Best effort: time-critical when the process may raise a thread's priority.
  SetThreadNice(-5);
  cache_->SetErrorText("");
  // The transfer buffer: each GetBlock hands the next block over in its place.
  auto transfer = std::make_unique<TCacheBlock>();
  const int64_t imageBytes = totalBytes_;
  const bool toFile = request_.target == TWriteRequest::TTarget::File;
  const bool imageJob = request_.target == TWriteRequest::TTarget::ImageOnDisc;
  kind_ = 0;
  track_ = 1;
  bool bufferPolls = false;
  std::string error;

  if (toFile) {
    std::string destinationError;
    imageFd_ =
        imageDestination_.Open(request_.fileName, destinationError) ? imageDestination_.Fd() : -1;
    if (imageFd_ < 0) {
      drive_.DoDebugMessage(">>> " + destinationError, 0);
      Fail(msg::Format(msg::kCantCreateFile, request_.fileName));
      FinishDisc();
      return Done();
    }
  } else if (!PrepareDrive(bufferPolls, error)) {
    Fail(error);
  }

  // Stream.
  int32_t a = 0;
  if (!cache_->HasError()) {
    std::lock_guard<TDriveLock> hold(drive_.DeviceLock());
    a = cache_->GetBlock(transfer);
  }
  const uint32_t start = imageJob || toFile ? 0 : request_.startBlock;
  const bool dvd = !toFile && kind_ != kKindCdR && kind_ != kKindCdRw;
  // A verified burn keeps what it writes of the image: its bytes (an image file's own
  // size, a compilation's blocks without the post-gap) and no padding after them.
  const bool verify = request_.verify && !toFile && !request_.testWrite;
  if (verify)
    check_.Begin(imageJob && request_.sources.imageFileBytes > 0 ? request_.sources.imageFileBytes
                                                                 : request_.imageBlockCount * 2048);
  uint32_t written = 0;
  int countdown = 5;
  while (a != 0 && !abort_) {
    if (a == -1) {
      cache_->WaitForData(1);
      std::lock_guard<TDriveLock> hold(drive_.DeviceLock());
      a = cache_->GetBlock(transfer);
      continue;
    }
    uint32_t bytes = static_cast<uint32_t>(a);
    if (verify) check_.Add(transfer->data.data(), bytes);
    if (dvd) {
      // Every WRITE of a compilation on DVD and BD media carries 32 blocks, an image's
      // last one whole 16-block ECC units (restricted overwrite takes nothing else) or,
      // on BD, whole 32-block clusters; past the image's end they are zeros.
      const uint32_t unit = imageJob && !BdKind(kind_) ? 32768 : 65536;
      const uint32_t padded = (bytes + unit - 1) / unit * unit;
      std::memset(transfer->data.data() + bytes, 0, padded - bytes);
      bytes = padded;
    }
    SetCurrentFile(cache_->CurrentFile());
    bytesWritten_ = std::min<int64_t>(bytesWritten_ + bytes, imageBytes);
    if (!toFile) {
      if (countdown == 0 && bufferPolls) {
        uint32_t length, free;
        bufferPolls = drive_.ReadBufferCapacity(length, free);
        countdown = 5;
      }
      --countdown;
      if (!WriteBlock(start + written, bytes, transfer->data.data(), error)) {
        Fail(error);
        break;
      }
    } else {
      if (request_.checksumFile) imageSha_.Update(transfer->data.data(), bytes);
      size_t done = 0;
      while (done < bytes) {
        const ssize_t n = write(imageFd_, transfer->data.data() + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (done < bytes) {
        Fail(msg::Format(msg::kCantCreateFile, request_.fileName) + ": " +
             std::strerror(errno ? errno : ENOSPC));
        break;
      }
    }
    written += bytes / 2048;
    // The next block.
    for (;;) {
      if (abort_) break;
      {
        std::lock_guard<TDriveLock> hold(drive_.DeviceLock());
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
  if (abort_ && cache_->ErrorText().empty()) Fail(std::string(msg::kOperationAborted));
  if (!toFile && cache_->ErrorText().empty() && !CompleteShortTrack(written, error)) Fail(error);
  if (toFile && cache_->ErrorText().empty()) return Done();
  FinishDisc();
  if (verify && cache_->ErrorText().empty()) {
    // The disc stays in the drive until its read-back has ended.
    if (!VerifyWritten(error)) Fail(error);
  }
  Done();
}

// A CD track holds at least 300 blocks (four seconds, Red Book); drives refuse to close
// a shorter one. A shorter track, an image's or a compilation's without its post-gap, is
// completed with zero blocks.
bool TWriteJob::CompleteShortTrack(uint32_t written, std::string& error) {
  if (!CdKind(kind_) || written >= 300) return true;
  drive_.DoDebugMessage(">>> " + msg::Format(msg::kTrackPadded, written, 300 - written), 1);
  const uint32_t start =
      request_.target == TWriteRequest::TTarget::ImageOnDisc ? 0 : request_.startBlock;
  const std::vector<uint8_t> zeros(27 * 2048, 0);
  while (written < 300) {
    const uint32_t n = std::min<uint32_t>(27, 300 - written);
    if (!WriteBlock(start + written, n * 2048, zeros.data(), error)) return false;
    written += n;
  }
  return true;
}

void TWriteJob::Done() {
  std::string error;
  std::vector<std::string> sourceErrors;
  {
    std::lock_guard<TDriveLock> hold(drive_.DeviceLock());
    SetCurrentFile(cache_->CurrentFile());
    error = cache_->ErrorText();
    sourceErrors = cache_->SourceErrors();
  }
  // Sources made up with zeros: the disc is whole, but it does not hold those files.
  for (const std::string& text : sourceErrors) drive_.DoDebugMessage(">>> " + text, 0);
  if (error.empty() && !sourceErrors.empty()) error = sourceErrors.front();
  running_ = false;
  cache_->Wait();
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    cache_.reset();
  }
  if (request_.target == TWriteRequest::TTarget::File && imageFd_ >= 0) {
    imageFd_ = -1;
    // The image replaces an earlier file of its name only when it is complete.
    std::string commitError;
    if (!error.empty())
      imageDestination_.Discard();
    else if (!imageDestination_.Commit(commitError))
      error = msg::Format(msg::kCantCreateFile, request_.fileName) + ": " + commitError;
    if (error.empty() && request_.checksumFile) {
      imageSha256_ = imageSha_.FinalHex();
      if (!WriteSha256File(request_.fileName, imageSha256_, &commitError))
        error =
            msg::Format(msg::kCantCreateFile, request_.fileName + ".sha256") + ": " + commitError;
    }
  }
  if (request_.releaseClaim) drive_.ReleaseDrive();
  drive_.Transport().SetReleaseHandleAfterCommand(true);
  SetCurrentFile("");
  if (OnDone) worker_.Raise([this, error] { OnDone(error); });
}

}  // namespace melvaro
