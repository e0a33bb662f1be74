// WAVE files made for the tests: PCM of any layout, written to a file.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace melvaro::test {

struct TWaveSpec {
  uint16_t format = 1;  // 1 PCM, 3 float, FFFEh extensible (PCM sub-format)
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
};

// The header and `samples` (already in the file's layout) as a WAVE file. A LIST chunk
// before the data checks that readers walk the chunks.
inline std::vector<uint8_t> WaveBytes(const TWaveSpec& s, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> w;
  auto u16 = [&](uint32_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
  const bool extensible = s.format == 0xFFFE;
  const uint16_t align = static_cast<uint16_t>(s.channels * s.bits / 8);
  tag("RIFF");
  u32(0);
  tag("WAVE");
  tag("fmt ");
  u32(extensible ? 40 : 16);
  u16(s.format);
  u16(s.channels);
  u32(s.rate);
  u32(s.rate * align);
  u16(align);
  u16(s.bits);
  if (extensible) {
    u16(22);
    u16(s.bits);
    u32(s.channels == 1 ? 4 : 3);
    const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    w.insert(w.end(), pcmGuid, pcmGuid + 16);
  }
  tag("LIST");
  u32(5);
  w.insert(w.end(), {'I', 'N', 'F', 'O', 'x', 0});  // odd size: one pad byte
  tag("data");
  u32(static_cast<uint32_t>(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
  std::memcpy(&w[4], &riff, 4);
  return w;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// 16-bit stereo CD audio: a different tone in each channel, `frames` frames.
inline std::vector<uint8_t> CdTones(uint32_t frames, double left = 440, double right = 660) {
  std::vector<uint8_t> pcm(size_t{frames} * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto l = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * left * i / 44100)));
    const auto r = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * right * i / 44100)));
    std::memcpy(&pcm[size_t{i} * 4], &l, 2);
    std::memcpy(&pcm[size_t{i} * 4 + 2], &r, 2);
  }
  return pcm;
}

// 16-bit mono at `rate`: a tone of `hz`.
inline std::vector<uint8_t> MonoTone(uint32_t frames, uint32_t rate, double hz) {
  std::vector<uint8_t> pcm(size_t{frames} * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)));
    std::memcpy(&pcm[size_t{i} * 2], &v, 2);
  }
  return pcm;
}

}  // namespace melvaro::test
