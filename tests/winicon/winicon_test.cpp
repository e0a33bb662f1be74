// The icon formats: .ico files written and recognised, and the first icon group of a
// Windows program read from its resources, including damaged and cut programs.
#include <gtest/gtest.h>

#include "winicon/ico_file.h"
#include "winicon/pe_icon.h"
#include "winicon/test_program.h"

namespace melvaro::winicon {
namespace {

using test::TestProgram;
using test::TTestIcon;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The last byte is widened to uint32_t before the shift by 24.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

std::vector<uint8_t> ImageOf(const std::vector<uint8_t>& ico) {
  // The image's byte size is at 14 and its offset at 18, inside the first 16-byte directory entry
  // after the 6-byte header.
  return {ico.begin() + Le32(ico, 18), ico.begin() + Le32(ico, 18) + Le32(ico, 14)};
}

TEST(IconFile, OneImageWithItsMask) {
  std::vector<uint32_t> pixels(32 * 32, 0xFF336699u);
  pixels[0] = 0;  // top-left transparent
  const std::vector<uint8_t> ico = IconFile(32, 32, pixels);
  // 6 header + 16 entry + 40 info header + 4096 pixel bytes + 128 mask bytes. The mask is 32 rows
  // of 32 bits, 4 bytes each.
  ASSERT_EQ(ico.size(), 6u + 16 + 40 + 32 * 32 * 4 + 4 * 32);
  EXPECT_TRUE(LooksLikeIconFile(ico));
  EXPECT_EQ(ico[2], 1);  // type: icon
  EXPECT_EQ(ico[4], 1);  // one image
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  EXPECT_EQ(Le32(ico, 22 + 8), 64u) << "the height counts the mask";
  // The rows go bottom-up: the top-left pixel is the first of the last row.
  const size_t pixelsAt = 22 + 40;
  const size_t topLeft = pixelsAt + 31 * 32 * 4;
  EXPECT_EQ(ico[topLeft + 3], 0);
  // 0xFF336699 is stored as the bytes 99 66 33 FF, blue to alpha.
  EXPECT_EQ(ico[pixelsAt], 0x99);  // blue first
  EXPECT_EQ(ico[pixelsAt + 3], 0xFF);
  // The mask's last row (the top row) has its first bit set.
  const size_t maskAt = pixelsAt + 32 * 32 * 4;
  // The transparent pixel sets its mask bit, most significant first, at the start of the last
  // stored mask row.
  EXPECT_EQ(ico[maskAt + 31 * 4], 0x80);
  EXPECT_EQ(ico[maskAt], 0x00);

  // A zero size, a width over 256, and a pixel count other than width × height each give an empty
  // result.
  EXPECT_TRUE(IconFile(0, 32, {}).empty());
  EXPECT_TRUE(IconFile(257, 1, std::vector<uint32_t>(257)).empty());
  EXPECT_TRUE(IconFile(2, 2, std::vector<uint32_t>(3)).empty());
}

TEST(IconFile, RecognisesOnlyIconFiles) {
  std::vector<uint8_t> ico = IconFile(16, 16, std::vector<uint32_t>(256, 0xFF000000u));
  EXPECT_TRUE(LooksLikeIconFile(ico));
  // Losing even the last byte is refused.
  std::vector<uint8_t> cut(ico.begin(), ico.end() - 1);
  EXPECT_FALSE(LooksLikeIconFile(cut));
  std::vector<uint8_t> bmp = ico;
  bmp[0] = 'B';
  bmp[1] = 'M';
  EXPECT_FALSE(LooksLikeIconFile(bmp));
  EXPECT_FALSE(LooksLikeIconFile({}));
}

class ProgramIcons : public testing::TestWithParam<bool> {};

TEST_P(ProgramIcons, FirstGroupBecomesAnIconFile) {
  const auto small = IconFile(16, 16, std::vector<uint32_t>(256, 0xFF0000FFu));
  const auto large = IconFile(32, 32, std::vector<uint32_t>(1024, 0xFFFF0000u));
  const auto program =
      TestProgram({{16, 16, ImageOf(small)}, {32, 32, ImageOf(large)}}, GetParam());
  const auto ico = FirstIconGroup(program);
  ASSERT_TRUE(ico.has_value());
  EXPECT_TRUE(LooksLikeIconFile(*ico));
  // Two images; the second directory entry starts 16 bytes after the first, at 22.
  ASSERT_EQ((*ico)[4], 2);
  EXPECT_EQ((*ico)[6], 16);
  EXPECT_EQ((*ico)[6 + 16], 32);
  const std::vector<uint8_t> first(ico->begin() + Le32(*ico, 18),
                                   ico->begin() + Le32(*ico, 18) + Le32(*ico, 14));
  EXPECT_EQ(first, ImageOf(small));
  // The second entry's size is at 22 + 8 = 30 and its offset at 22 + 12 = 34.
  const std::vector<uint8_t> second(ico->begin() + Le32(*ico, 34),
                                    ico->begin() + Le32(*ico, 34) + Le32(*ico, 30));
  EXPECT_EQ(second, ImageOf(large));
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgramIcons, testing::Bool(),
                         [](const auto& info) { return info.param ? "Pe32Plus" : "Pe32"; });

TEST(ProgramIcons, EveryCutOfTheFileIsRefused) {
  const auto ico = IconFile(8, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
  const auto program = TestProgram({{8, 8, ImageOf(ico)}});
  ASSERT_TRUE(FirstIconGroup(program).has_value());
  // The group's data comes last in the file: every shorter file lacks it.
  for (size_t length = 0; length < program.size(); ++length) {
    const std::span<const uint8_t> cut(program.data(), length);
    EXPECT_FALSE(FirstIconGroup(cut).has_value()) << length;
  }
}

TEST(ProgramIcons, DamagedFieldsAreRefused) {
  const auto ico = IconFile(8, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
  const auto program = TestProgram({{8, 8, ImageOf(ico)}});
  // Each case overwrites 4 bytes little-endian. 0x58 is the optional header magic, 0x44+20+92 its
  // directory count, 0x44+20+96+16 the resource RVA, and 0x44+20+224+20 the section's raw data
  // pointer.
  const struct {
    size_t at;
    uint32_t value;
    const char* what;
  } cases[] = {
      {0x00, 0x00005A4E, "not MZ"},
      {0x3C, 0xFFFFFFF0, "PE header past the end"},
      {0x40, 0x00004550 ^ 1, "no PE signature"},
      {0x58, 0x0000010C, "unknown optional header"},
      {0x44 + 20 + 92, 2, "fewer than three data directories"},
      {0x44 + 20 + 96 + 16, 0x7FFFFFFF, "resource table outside every section"},
      {0x44 + 20 + 224 + 20, 0xFFFFFF00, "section data past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = program;
    for (int i = 0; i < 4; ++i) damaged[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_FALSE(FirstIconGroup(damaged).has_value());
  }
}

TEST(ProgramIcons, MissingImagesAreLeftOut) {
  const auto ico = IconFile(8, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
  auto program = TestProgram({{8, 8, ImageOf(ico)}, {8, 8, ImageOf(ico)}});
  // Renumber the second RT_ICON entry (root 32 bytes, then the RT_ICON directory) to an
  // id the group does not name.
  const size_t secondId = 0x200 + 32 + 16 + 8;
  ASSERT_EQ(program[secondId], 2);
  program[secondId] = 9;
  const auto result = FirstIconGroup(program);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)[4], 1);
  // With ids 8 and 9, none of the group's ids 1 and 2 is found, and the group is refused.
  program[0x200 + 32 + 16] = 8;  // the first one too
  EXPECT_FALSE(FirstIconGroup(program).has_value());
}

TEST(ProgramIcons, AProgramWithoutIcons) {
  // A group with no images is refused, as is an empty file.
  EXPECT_FALSE(FirstIconGroup(TestProgram({})).has_value());
  EXPECT_FALSE(FirstIconGroup({}).has_value());
}

}  // namespace
}  // namespace melvaro::winicon
