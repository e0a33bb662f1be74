// Where a page stands in a MODE SENSE (10) answer (SPC-3 7.4): after the 8-byte mode
// parameter header and the block descriptors the header announces. Page codes are
// compared without the PS bit (byte 0, bit 7), which drives set for savable pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace melvaro {

// The offset of `page` in a MODE SENSE (10) answer of `size` bytes: at 8 plus the block
// descriptor length of the header when the page is there; otherwise where drives that
// misreport the header put it (16, 8 or 7, as found), else `fallback`.
int ModePageOffset(const uint8_t* answer, size_t size, uint8_t page, int fallback);

}  // namespace melvaro
