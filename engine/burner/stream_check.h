// What a verified job keeps of the stream it writes, so that the disc can be compared
// with it without reading the sources again: the SHA-256 of the image's bytes and a
// short tag of each of its 2048-byte blocks, which finds the first block that differs.
// Only the image's own bytes count: the zeros a DVD write, a short CD track or the
// post-gap add after them are not part of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sha256.h"

namespace melvaro {

class TStreamCheck {
 public:
  // Starts over for an image of `bytes` bytes.
  void Begin(int64_t bytes);
  // The stream's next bytes, in order; bytes past the image's end are left out.
  void Add(const uint8_t* data, size_t length);
  // The image's blocks (the last may be part of one).
  uint32_t Blocks() const { return static_cast<uint32_t>((bytes_ + 2047) / 2048); }
  // The digest of the bytes added (hex), once they are all in.
  std::string Digest() { return digest_.empty() ? digest_ = sha_.FinalHex() : digest_; }
  // The bytes of block `index` (of the image) that belong to the image.
  size_t BlockBytes(uint32_t index) const;
  // Whether `block` (2048 bytes as read) holds what block `index` of the stream held;
  // bytes past the image's end are not compared.
  bool SameBlock(uint32_t index, const uint8_t* block) const;

 private:
  static uint64_t Tag(const uint8_t* data, size_t length);

  int64_t bytes_ = 0;
  int64_t added_ = 0;
  TSha256 sha_;
  std::string digest_;
  std::vector<uint64_t> tags_;
  std::array<uint8_t, 2048> partial_{};
  size_t partialBytes_ = 0;
};

}  // namespace melvaro
