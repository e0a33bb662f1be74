// Writing .ico files: one 32-bit image with its alpha channel and the AND mask that
// older readers use for transparency.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace melvaro::winicon {

// An .ico file holding one image of width x height (1 to 256) pixels given as
// 0xAARRGGBB values, rows from the top. Empty when the sizes do not match.
std::vector<uint8_t> IconFile(uint32_t width, uint32_t height, std::span<const uint32_t> argb);

// Whether `file` has the form of an .ico file: the header, entries inside the file and
// each image starting with a BITMAPINFOHEADER or a PNG signature.
bool LooksLikeIconFile(std::span<const uint8_t> file);

}  // namespace melvaro::winicon
