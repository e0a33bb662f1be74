/*
 * Finds a mode page in a MODE SENSE (10) answer by checking the header-announced offset first,
 * then fixed offsets.
 */
#include "mode_page.h"

#include <initializer_list>

#include "platform/byte_order.h"

namespace melvaro {

int ModePageOffset(const uint8_t* answer, size_t size, uint8_t page, int fallback) {
  auto at = [&](size_t offset) { return offset < size && (answer[offset] & 0x3F) == page; };
  if (size >= 8) {
    // Bytes 6-7 hold the block descriptor length; for example 8 there gives offset 16.
    const size_t announced = 8 + size_t{GetBe16(answer + 6)};
    if (at(announced)) return static_cast<int>(announced);
  }
  for (int offset : {16, 8, 7})
    if (at(static_cast<size_t>(offset))) return offset;
  return fallback;
}

}  // namespace melvaro
