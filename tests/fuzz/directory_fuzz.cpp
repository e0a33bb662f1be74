// Fuzz target: the directory reader of the session import, on one block of arbitrary
// bytes read as a Joliet and as an ISO 9660 extent block, and the Rock Ridge reader on
// every record's system use field, with the same bytes standing for every continuation
// block it asks for (so that areas chain, loop and overrun).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compilation/directory_reader.h"
#include "compilation/rock_reader.h"

using namespace melvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TBlockReader read = [&](uint32_t block, uint8_t* out) {
    if (block % 3 == 2) return false;  // some blocks cannot be read
    std::memset(out, 0, 2048);
    std::memcpy(out, data, std::min<size_t>(size, 2048));
    return true;
  };
  // The reader is given exactly the bytes there are, so that any read past them is
  // caught by the address sanitizer.
  for (bool joliet : {true, false})
    for (bool first : {true, false})
      ReadDirectoryBlock(data, size, joliet, first, [&](const TRecordedEntry& e) {
        volatile size_t n = e.name.size();
        (void)n;
        TRockInfo info;
        ReadRockRidge(reinterpret_cast<const uint8_t*>(e.systemUse.data()), e.systemUse.size(),
                      read, info);
        volatile size_t m = info.name.size() + info.link.size();
        (void)m;
      });
  // The whole input as one system use field.
  TRockInfo info;
  ReadRockRidge(data, size, read, info);
  (void)HasSuspIndicator(data, size);
  return 0;
}
