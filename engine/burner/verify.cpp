// The read-back of a verified burn: the drive reads the image's blocks with READ (10)
// through the same transport as the burn, each is compared with the tag of the block
// written, and the SHA-256 of what is read with that of what was written. The padding a
// DVD write, a short CD track or the post-gap added after the image is not read.
//
// A block the drive cannot read is reported as such, with the drive's text, never as a
// difference; the abort flag is looked at between reads.
#include <algorithm>
#include <vector>

#include "burner/write_job.h"
#include "drive/busy_retry.h"
#include "drive/messages.h"

namespace melvaro {

namespace {

constexpr uint32_t kReadBlocks = 32;

}  // namespace

// The first block of `count` from `block` that the drive cannot read alone; the last
// when each reads now.
uint32_t TWriteJob::UnreadableBlock(uint32_t block, uint32_t count, uint8_t* buffer) {
  for (uint32_t b = 0; b < count; ++b)
    if (!drive_.ReadSectors(block + b, 1, 2048, buffer)) return block + b;
  return block + count - 1;
}

bool TWriteJob::VerifyWritten(std::string& error) {
  TVerifyResult& r = verify_;
  r.start = request_.target == TWriteRequest::TTarget::ImageOnDisc ? 0 : request_.startBlock;
  r.blocks = check_.Blocks();
  const auto placeOf = [this](uint32_t block) {
    return request_.placeOfBlock ? request_.placeOfBlock(block) : std::string();
  };
  bytesWritten_ = 0;
  verifying_ = true;
  drive_.DoDebugMessage(">>> " + msg::Format(msg::kVerifying, r.blocks, r.start), 1);
  if (OnVerifying) OnVerifying();
  const int64_t total = totalBytes_;
  TSha256 readBack;
  std::vector<uint8_t> buffer(size_t{kReadBlocks} * 2048);
  for (uint32_t at = 0; at < r.blocks;) {
    const uint32_t n = std::min(kReadBlocks, r.blocks - at);
    const uint32_t block = r.start + at;
    bool read = false;
    const TRetryResult sent = RetryWhileBusy(
        drive_, cdb::kWriteBusy,
        [&] {
          return read =
                     drive_.ReadSectors(block, static_cast<uint16_t>(n), n * 2048, buffer.data());
        },
        [this] { return abort_.load(); });
    if (sent == TRetryResult::Aborted) {
      r.outcome = TVerifyResult::TOutcome::Aborted;
      error = std::string(msg::kVerifyAborted);
      verifying_ = false;
      return false;
    }
    if (!read) {
      r.outcome = TVerifyResult::TOutcome::Unreadable;
      r.driveText = drive_.LastErrorText();
      // The block that cannot be read, not the first of the read.
      if (sent == TRetryResult::Failed) {
        r.block = UnreadableBlock(block, n, buffer.data());
        if (!drive_.LastErrorText().empty()) r.driveText = drive_.LastErrorText();
      } else {
        r.block = block;
      }
      r.place = placeOf(r.block);
      error = msg::Format(msg::kVerifyUnreadable, r.block, r.place, r.driveText);
      verifying_ = false;
      return false;
    }
    for (uint32_t b = 0; b < n; ++b) {
      const uint8_t* data = buffer.data() + size_t{b} * 2048;
      if (!check_.SameBlock(at + b, data)) {
        r.outcome = TVerifyResult::TOutcome::Differs;
        r.block = block + b;
        r.place = placeOf(r.block);
        error = msg::Format(msg::kVerifyFailed, r.block, r.place);
        verifying_ = false;
        return false;
      }
      readBack.Update(data, check_.BlockBytes(at + b));
    }
    at += n;
    if (r.blocks > 0) bytesWritten_ = total * at / r.blocks;
  }
  verifying_ = false;
  const std::string digest = readBack.FinalHex();
  if (digest != check_.Digest()) {
    // Every block's tag matched but the whole differs: named at the image's first block.
    r.outcome = TVerifyResult::TOutcome::Differs;
    r.block = r.start;
    r.place = placeOf(r.block);
    error = msg::Format(msg::kVerifyFailed, r.block, r.place);
    return false;
  }
  r.outcome = TVerifyResult::TOutcome::Ok;
  r.sha256 = digest;
  drive_.DoDebugMessage(">>> " + msg::Format(msg::kVerifyOk, r.blocks, r.sha256), 1);
  return true;
}

}  // namespace melvaro
