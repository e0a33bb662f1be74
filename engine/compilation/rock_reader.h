// Reads the Rock Ridge entries of a recorded directory record's system use field, and of
// the continuation areas it names. The bytes come from a disc, so nothing is trusted:
// every entry is taken only when it lies wholly inside its field or area, continuation
// areas are followed at most kMaxContinuations times and never twice, and names and link
// targets stop growing at their limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace melvaro {

struct TRockInfo {
  bool any = false;  // some Rock Ridge entry was found
  bool hasName = false;
  std::string name;  // NM, its pieces joined
  bool hasPosix = false;
  uint32_t mode = 0, links = 0, uid = 0, gid = 0;
  uint64_t serial = 0;
  bool hasTimes = false;
  int64_t modifyTime = 0, accessTime = 0, changeTime = 0;
  bool hasLink = false;
  std::string link;  // SL, its components joined with "/"
  bool hasChild = false;
  uint32_t childBlock = 0;  // CL: where a relocated folder's extent is
  bool relocated = false;   // RE: the record of a relocated folder, reached through its CL
};

inline constexpr int kMaxContinuations = 64;
inline constexpr size_t kMaxRockName = 1023;
inline constexpr size_t kMaxRockLink = 4095;

// Reads one 2048-byte block; false when it cannot be read.
using TBlockReader = std::function<bool(uint32_t block, uint8_t* data)>;

// The entries of `size` bytes at `field`, and of the continuation areas they lead to.
void ReadRockRidge(const uint8_t* field, size_t size, const TBlockReader& read, TRockInfo& info);

// Whether a root "." record's system use field starts with the SUSP indicator (SP).
bool HasSuspIndicator(const uint8_t* field, size_t size);

// The system use field of a directory record of `length` bytes: where it starts and
// how long it is (0 when the identifier fills the record).
void SystemUseField(const uint8_t* record, size_t length, const uint8_t*& field, size_t& size);

}  // namespace melvaro
