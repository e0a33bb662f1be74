/*
 * Produces the session's sectors on demand. Read calls Refill until it holds enough bytes, and
 * Refill appends one step at a time to pending_: silence before a file, opening it, one chunk of
 * its music, or closing it. streamBytes_ counts every byte appended and decides how much silence
 * completes a sector. Once failed_ or ended_ is set, Refill does nothing more.
 */
#include "audiocd/session_stream.h"

#include <algorithm>
#include <cstring>

namespace melvaro::audiocd {

namespace {

constexpr uint32_t kChunkSectors = 75;  // read from a file at a time
constexpr uint32_t kFrameBytes = 4;

}  // namespace

TSessionStream::TSessionStream(std::vector<std::string> paths, std::vector<uint64_t> frames,
                               uint32_t pauseSectors)
    : paths_(std::move(paths)), frames_(std::move(frames)), pauseSectors_(pauseSectors) {}

TSessionStream::~TSessionStream() = default;

bool TSessionStream::Refill(std::string& error) {
  if (failed_ || ended_) return false;
  // Bytes Read has already handed out are dropped first, so pending_ does not grow with the whole
  // stream.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
  pendingAt_ = 0;
  auto silenceTo = [&](uint64_t bytes) {
    pending_.resize(pending_.size() + bytes, 0);
    streamBytes_ += bytes;
  };
  if (!reader_) {
    if (file_ >= paths_.size()) {
      // The end: the last sector completed with silence.
      if (const uint64_t part = streamBytes_ % kCdSectorBytes) silenceTo(kCdSectorBytes - part);
      ended_ = true;
      // False when nothing is left to hand out, which ends Read's loop.
      return !pending_.empty();
    }
    if (file_ > 0 && pauseSectors_ > 0) {
      // Between files with a pause: the previous file to a whole sector, then the pause.
      if (const uint64_t part = streamBytes_ % kCdSectorBytes) silenceTo(kCdSectorBytes - part);
      silenceTo(uint64_t{pauseSectors_} * kCdSectorBytes);
    }
    reader_ = std::make_unique<TCdAudioReader>();
    if (!reader_->Open(paths_[file_], error)) {
      failed_ = failedOnOpen_ = true;
      failedPath_ = paths_[file_];
      return false;
    }
    // Only this many bytes of the file are kept, whatever the reader returns beyond them.
    bytesLeft_ = frames_[file_] * kFrameBytes;
    return true;
  }
  if (bytesLeft_ == 0) {
    reader_.reset();
    ++file_;
    // True with nothing appended; the next call opens the next file.
    return true;
  }
  const size_t at = pending_.size();
  pending_.resize(at + size_t{kChunkSectors} * kCdSectorBytes);
  const int got = reader_->Read(&pending_[at], kChunkSectors, error);
  if (got <= 0) {
    pending_.resize(at);
    failed_ = true;
    failedPath_ = paths_[file_];
    if (error.empty()) error = "the file ended early";
    return false;
  }
  // The reader fills a file's last sector with silence; only the music is kept.
  const uint64_t bytes = std::min<uint64_t>(uint64_t(got) * kCdSectorBytes, bytesLeft_);
  pending_.resize(at + bytes);
  bytesLeft_ -= bytes;
  streamBytes_ += bytes;
  return true;
}

int TSessionStream::Read(uint8_t* out, uint32_t sectors, std::string& error) {
  const size_t wanted = size_t{sectors} * kCdSectorBytes;
  // Each Refill adds at most one step, so this loops until there are enough bytes, the end is
  // reached, or something fails.
  while (pending_.size() - pendingAt_ < wanted && !ended_) {
    if (!Refill(error)) {
      if (failed_) return -1;
      break;
    }
  }
  const size_t have =
      std::min(wanted, (pending_.size() - pendingAt_) / kCdSectorBytes * size_t{kCdSectorBytes});
  if (have) std::memcpy(out, &pending_[pendingAt_], have);
  pendingAt_ += have;
  return static_cast<int>(have / kCdSectorBytes);
}

}  // namespace melvaro::audiocd
