/*
 * Keeps a running SHA-256 and one hash tag per 2048-byte block of an image's bytes, and checks
 * blocks read back against those tags. Begin must come first; Add then takes the bytes in order,
 * and a block split across calls waits in partial_ until it is whole.
 */
#include "burner/stream_check.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace melvaro {

void TStreamCheck::Begin(int64_t bytes) {
  bytes_ = bytes;
  added_ = 0;
  sha_.Reset();
  digest_.clear();
  tags_.clear();
  tags_.reserve(Blocks());
  partialBytes_ = 0;
}

uint64_t TStreamCheck::Tag(const uint8_t* data, size_t length) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(data), length));
}

size_t TStreamCheck::BlockBytes(uint32_t index) const {
  const int64_t from = int64_t{index} * 2048;
  return from >= bytes_ ? 0 : static_cast<size_t>(std::min<int64_t>(2048, bytes_ - from));
}

void TStreamCheck::Add(const uint8_t* data, size_t length) {
  // Bytes past the image are dropped: with bytes_ 5000 and added_ 4096, a length of 2048 becomes
  // 904.
  length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), bytes_ - added_));
  if (length == 0) return;
  sha_.Update(data, length);
  added_ += static_cast<int64_t>(length);
  // The block tags, over whole blocks; the image's last block may be part of one.
  while (length > 0) {
    // The last block may be short: with bytes_ 5000, block 2 needs 904 bytes.
    const size_t want = BlockBytes(static_cast<uint32_t>(tags_.size()));
    // With no partial block pending, a whole block is tagged straight from the caller's data.
    if (partialBytes_ == 0 && length >= want) {
      tags_.push_back(Tag(data, want));
      data += want;
      length -= want;
      continue;
    }
    const size_t n = std::min(want - partialBytes_, length);
    std::memcpy(partial_.data() + partialBytes_, data, n);
    partialBytes_ += n;
    data += n;
    length -= n;
    if (partialBytes_ == want) {
      tags_.push_back(Tag(partial_.data(), want));
      partialBytes_ = 0;
    }
  }
}

bool TStreamCheck::SameBlock(uint32_t index, const uint8_t* block) const {
  // A block whose tag was never recorded is never the same.
  return index < tags_.size() && tags_[index] == Tag(block, BlockBytes(index));
}

}  // namespace melvaro
