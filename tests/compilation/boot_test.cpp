// Bootable images: the boot modes, the catalog of BIOS and EFI entries, the boot-info
// table, boot images that are files of the tree, and the checks front ends make.
#include <fstream>
#include <iterator>

#include "compilation_fixture.h"

namespace melvaro::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BootMode, SettingsTextsBothWays) {
  const std::pair<const char*, TBootMode> texts[] = {{"", TBootMode::Automatic},
                                                     {"floppy", TBootMode::Floppy},
                                                     {"hard-disk", TBootMode::HardDisk},
                                                     {"no-emulation", TBootMode::NoEmulation}};
  for (const auto& [text, mode] : texts) {
    TBootMode parsed = text[0] ? TBootMode::Automatic : TBootMode::Floppy;
    EXPECT_TRUE(ParseBootMode(text, parsed)) << text;
    EXPECT_EQ(parsed, mode) << text;
    EXPECT_EQ(FormatBootMode(mode), text);
  }
  for (const char* wrong : {"Floppy", "hd", "no emulation", " floppy"}) {
    TBootMode mode = TBootMode::HardDisk;
    EXPECT_FALSE(ParseBootMode(wrong, mode)) << wrong;
    EXPECT_EQ(mode, TBootMode::HardDisk) << "left alone";
  }
}

class BootTest : public CompilationTest {
 protected:
  // A FAT-like image: the boot sector signature at 510.
  std::string FatImage(const std::string& name, size_t size) {
    std::string path = File(name, size, 3);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(510);
    f.write("\x55\xAA", 2);
    return path;
  }
  int64_t BuildAndMeasure(const std::string& image) {
    c.LayoutImage(TLayoutTarget::File());
    EXPECT_EQ(c.BuildImageDirect(image), 1);
    const int64_t bytes = static_cast<int64_t>(ReadAll(image).size());
    EXPECT_EQ(bytes, c.ImageBlockCount * 2048) << "planned and written sizes differ";
    return bytes;
  }
};

// The catalog for each combination of a BIOS and an EFI image: the validation entry's
// platform and checksum, the default entry, the EFI section, and the images' blocks
// one after the other behind the catalog.
TEST_F(BootTest, CatalogOfBiosAndEfiImages) {
  const std::string bios = File("bios.img", 5000);
  const std::string efi = FatImage("efi.img", 1474560);  // a diskette's size, still no emulation
  struct {
    const char* name;
    bool bios, efi;
    uint16_t loadSize;
  } cases[] = {{"BIOS only", true, false, 4},
               {"EFI only", false, true, 4},
               {"both, the whole BIOS image loaded", true, true, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.BootImageEnabled = true;
    c.BootImagePath = k.bios ? bios : "";
    c.EfiBootImagePath = k.efi ? efi : "";
    c.BootLoadSize = k.loadSize;
    c.BootLoadSegment = 0x1000;
    Header();
    ASSERT_TRUE(c.BootImageEnabled);
    const uint8_t* catalog = Block(c.BootCatalogBlock);
    EXPECT_EQ(GetLe32(Block(17) + 71), c.BootCatalogBlock);
    EXPECT_EQ(catalog[0], 1);
    EXPECT_EQ(catalog[1], k.bios ? 0x00 : 0xEF) << "the platform of the default entry";
    uint16_t sum = 0;
    for (int i = 0; i < 32; i += 2) sum = static_cast<uint16_t>(sum + GetLe16(catalog + i));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(catalog[32], 0x88);
    EXPECT_EQ(catalog[33], 0) << "no emulation";
    uint32_t next = c.BootCatalogBlock + 1;
    if (k.bios) {
      EXPECT_EQ(c.BootImageBlock, next);
      EXPECT_EQ(c.BootImageBlocks, 3u);
      next += 3;
      EXPECT_EQ(GetLe16(catalog + 34), 0x1000);
      EXPECT_EQ(GetLe16(catalog + 38), k.loadSize ? k.loadSize : 10) << "5000 bytes: 10 sectors";
      EXPECT_EQ(GetLe32(catalog + 40), c.BootImageBlock);
    } else {
      EXPECT_EQ(c.BootImageBlocks, 0u);
    }
    const uint8_t* efiEntry = k.bios ? catalog + 96 : catalog + 32;
    if (k.bios && k.efi) {
      EXPECT_EQ(catalog[64], 0x91) << "the last section header";
      EXPECT_EQ(catalog[65], 0xEF);
      EXPECT_EQ(GetLe16(catalog + 66), 1);
      EXPECT_EQ(efiEntry[0], 0x88);
      EXPECT_EQ(efiEntry[1], 0);
    } else {
      EXPECT_EQ(catalog[64], 0) << "one entry only";
    }
    if (k.efi) {
      EXPECT_EQ(c.EfiBootImageBlock, next);
      EXPECT_EQ(c.EfiBootImageBlocks, 720u);
      next += 720;
      EXPECT_EQ(GetLe16(efiEntry + 2), 0) << "the EFI entry has no load segment";
      EXPECT_EQ(GetLe16(efiEntry + 6), 2880) << "the whole image in sectors";
      EXPECT_EQ(GetLe32(efiEntry + 8), c.EfiBootImageBlock);
    }
    EXPECT_EQ(c.FirstFileBlock, std::max<uint32_t>(next, 150));
    ASSERT_EQ(c.BootImages().size(), size_t{k.bios} + size_t{k.efi});
    EXPECT_EQ(c.BootImages().front().path, k.bios ? bios : efi);
    EXPECT_EQ(c.BootImages().back().length, k.efi ? 1474560 : 5000);
    BuildAndMeasure(folder + "/image.iso");
  }
  c.BootImagePath = folder + "/gone.img";
  c.EfiBootImagePath = folder + "/gone-too.img";
  Header();
  EXPECT_FALSE(c.BootImageEnabled) << "neither image is there";
  EXPECT_TRUE(c.BootImages().empty());
}

// Bytes 8-63 of a no-emulation image: the descriptor's block, the image's block and
// length, and the sum of its words from byte 64 on; in the image file, the rest of the
// boot image as it is.
TEST_F(BootTest, BootInfoTable) {
  for (size_t size : {size_t{2048}, size_t{5001}, size_t{100}}) {
    SCOPED_TRACE(size);
    const std::string boot = File("boot.bin", size, 9);
    const std::string source = ReadAll(boot);
    c.BootImageEnabled = true;
    c.BootImagePath = boot;
    c.BootInfoTable = true;
    const std::string image = folder + "/image.iso";
    BuildAndMeasure(image);
    ASSERT_EQ(c.BootImages().size(), 1u);
    ASSERT_EQ(c.BootImages()[0].head.size(), 2048u);
    const std::string bytes = ReadAll(image);
    const auto* written =
        reinterpret_cast<const uint8_t*>(bytes.data()) + size_t{c.BootImageBlock} * 2048;
    uint32_t sum = 0;
    for (size_t i = 64; i < size; i += 4) {
      uint8_t word[4] = {};
      for (size_t j = 0; j < 4 && i + j < size; ++j) word[j] = static_cast<uint8_t>(source[i + j]);
      sum += GetLe32(word);
    }
    EXPECT_EQ(GetLe32(written + 8), 16u) << "the primary volume descriptor";
    EXPECT_EQ(GetLe32(written + 12), c.BootImageBlock);
    EXPECT_EQ(GetLe32(written + 16), size);
    EXPECT_EQ(GetLe32(written + 20), sum);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written) + 24, 40), std::string(40, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written), 8), source.substr(0, 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written) + 64, size - 64),
              source.substr(64))
        << "the rest of the image unchanged";
    const size_t padded = (size + 2047) / 2048 * 2048;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written) + size, padded - size),
              std::string(padded - size, '\0'));
  }
  // An emulated image is never patched.
  c.BootImagePath = File("floppy.img", 1474560);
  Header();
  EXPECT_TRUE(c.BootImages()[0].head.empty());
  EXPECT_EQ(Block(c.BootCatalogBlock)[33], 2);
}

// A boot image that is a file of the tree: its directory records in both trees name
// the boot image's blocks, and its data are written once; without the switch the tree
// has a copy of its own.
TEST_F(BootTest, BootImageAsAFileOfTheTree) {
  const std::string boot = File("isolinux/isolinux.bin", 6000, 5);
  ASSERT_EQ(c.InsertFile("\\", File("readme.txt", 3000), false), 1);
  ASSERT_NE(c.CreateDirectory(c.RootDir(), "isolinux", 16), nullptr);
  ASSERT_EQ(c.InsertFile("\\isolinux", boot, false), 1);
  c.BootImageEnabled = true;
  c.BootImagePath = folder + "/isolinux/../isolinux/isolinux.bin";  // the same file
  c.BootInfoTable = true;
  const TFEntry* entry = nullptr;
  for (const auto& f : c.Files())
    if (f->LongName == "isolinux.bin") entry = f.get();
  ASSERT_NE(entry, nullptr);
  int64_t sizes[2];
  for (bool inTree : {false, true}) {
    SCOPED_TRACE(inTree);
    c.BootImageInTree = inTree;
    const std::string image = folder + (inTree ? "/in-tree.iso" : "/hidden.iso");
    sizes[inTree] = BuildAndMeasure(image);
    EXPECT_EQ(entry->IsBootImage, inTree);
    const std::string bytes = ReadAll(image);
    const TDEntry* dir = c.FindDirectory("\\isolinux");
    ASSERT_NE(dir, nullptr);
    for (bool joliet : {false, true}) {
      // The record after "." and ".." (whose lengths grow with Rock Ridge).
      const auto* r =
          reinterpret_cast<const uint8_t*>(bytes.data()) +
          size_t{joliet ? c.JolietDirArea + dir->JolietDirBlock : c.IsoDirArea + dir->IsoDirBlock} *
              2048;
      r += r[0];
      r += r[0];
      const uint32_t extent = GetLe32(r + 2);
      EXPECT_EQ(GetLe32(r + 10), 6000u);
      if (inTree)
        EXPECT_EQ(extent, c.BootImageBlock) << "joliet " << joliet;
      else
        EXPECT_GE(extent, c.FirstFileBlock) << "joliet " << joliet;
      // The bytes the record names carry the boot-info table only when they are the
      // boot image.
      EXPECT_EQ(
          GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + size_t{extent} * 2048 + 12),
          inTree ? c.BootImageBlock
                 : GetLe32(reinterpret_cast<const uint8_t*>(ReadAll(boot).data()) + 12));
    }
  }
  EXPECT_EQ(sizes[0] - sizes[1], 3 * 2048) << "the image is written once";
}

// A floppy mode that does not fit the image falls back to no emulation and says so;
// hard-disk emulation takes the system type of the image's partition.
TEST_F(BootTest, EmulationFollowsTheImage) {
  c.BootImageEnabled = true;
  c.BootImagePath = File("odd.img", 10000);
  c.BootMode = TBootMode::Floppy;
  Header();
  EXPECT_EQ(Block(c.BootCatalogBlock)[33], 0);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().second, 4);

  std::string disk(65536, '\0');
  disk[446 + 16 + 4] = static_cast<char>(0x0C);  // the second entry: FAT32 LBA
  disk[510] = static_cast<char>(0x55);
  disk[511] = static_cast<char>(0xAA);
  c.BootImagePath = folder + "/disk.img";
  std::ofstream(c.BootImagePath, std::ios::binary) << disk;
  c.BootMode = TBootMode::HardDisk;
  Header();
  EXPECT_EQ(Block(c.BootCatalogBlock)[33], 4);
  EXPECT_EQ(Block(c.BootCatalogBlock)[36], 0x0C);
  EXPECT_EQ(GetLe16(Block(c.BootCatalogBlock) + 38), 1);
}

TEST_F(BootTest, ProblemsOfBootImages) {
  const std::string small = File("small.bin", 40);
  const std::string plain = File("plain.bin", 4096);
  const std::string floppy = FatImage("floppy.img", 1474560);
  const std::string empty = File("empty.bin", 0);
  const std::string gone = folder + "/gone.img";
  struct {
    std::string bios;
    TBootMode mode;
    bool infoTable;
    std::string efi;
    std::string problem;  // a part of it; empty for none
  } cases[] = {
      {plain, TBootMode::Automatic, true, "", ""},
      {floppy, TBootMode::Floppy, false, floppy, ""},
      {floppy, TBootMode::HardDisk, false, "", ""},
      {"", TBootMode::Automatic, false, floppy, ""},
      {gone, TBootMode::Automatic, false, "", "cannot read the boot image"},
      {empty, TBootMode::Automatic, false, "", "is empty"},
      {plain, TBootMode::Floppy, false, "", "no diskette image"},
      {plain, TBootMode::HardDisk, false, "", "no partitioned disk"},
      {floppy, TBootMode::Automatic, true, "", "only into a no-emulation boot image"},
      {small, TBootMode::NoEmulation, true, "", "too short for a boot-info table"},
      {"", TBootMode::Automatic, true, floppy, "needs a boot image"},
      {"", TBootMode::Automatic, false, gone, "cannot read the EFI boot image"},
      {"", TBootMode::Automatic, false, plain, "no FAT file system image"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bios + " " + FormatBootMode(k.mode) + " " + k.efi);
    const std::string problem = BootImageProblem(k.bios, k.mode, k.infoTable, k.efi);
    if (k.problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(k.problem), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace melvaro::test
