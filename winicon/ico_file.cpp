#include "winicon/ico_file.h"

#include <cstring>

namespace melvaro::winicon {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

uint32_t Get16(std::span<const uint8_t> b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8);
}

uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

}  // namespace

std::vector<uint8_t> IconFile(uint32_t width, uint32_t height, std::span<const uint32_t> argb) {
  if (width == 0 || height == 0 || width > 256 || height > 256 ||
      argb.size() != size_t{width} * height)
    return {};
  const uint32_t maskStride = (width + 31) / 32 * 4;  // 1 bit a pixel, rows of 32-bit words
  const uint32_t imageBytes = 40 + width * height * 4 + maskStride * height;
  std::vector<uint8_t> out;
  out.reserve(6 + 16 + imageBytes);
  // ICONDIR: reserved, type 1 (icon), one entry.
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // ICONDIRENTRY: width and height (0 stands for 256), colours, reserved, planes, bits,
  // bytes of the image, its offset.
  out.push_back(static_cast<uint8_t>(width & 0xFF));
  out.push_back(static_cast<uint8_t>(height & 0xFF));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, imageBytes);
  Put32(out, 6 + 16);
  // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height * 2);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, width * height * 4 + maskStride * height);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  // Colour rows bottom-up, blue green red alpha.
  for (uint32_t row = height; row-- > 0;) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = argb[size_t{row} * width + x];
      out.push_back(static_cast<uint8_t>(p));
      out.push_back(static_cast<uint8_t>(p >> 8));
      out.push_back(static_cast<uint8_t>(p >> 16));
      out.push_back(static_cast<uint8_t>(p >> 24));
    }
  }
  // AND mask bottom-up: a set bit is a transparent pixel.
  for (uint32_t row = height; row-- > 0;) {
    std::vector<uint8_t> mask(maskStride, 0);
    for (uint32_t x = 0; x < width; ++x) {
      if ((argb[size_t{row} * width + x] >> 24) == 0)
        mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

bool LooksLikeIconFile(std::span<const uint8_t> file) {
  if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != 1) return false;
  const uint32_t count = Get16(file, 4);
  if (count == 0 || file.size() < 6 + size_t{count} * 16) return false;
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + size_t{i} * 16;
    const uint64_t bytes = Get32(file, entry + 8);
    const uint64_t offset = Get32(file, entry + 12);
    if (bytes < 8 || offset + bytes > file.size()) return false;
    const bool bitmap = Get32(file, offset) == 40;
    const bool png = std::memcmp(file.data() + offset, kPng, sizeof kPng) == 0;
    if (!bitmap && !png) return false;
  }
  return true;
}

}  // namespace melvaro::winicon
