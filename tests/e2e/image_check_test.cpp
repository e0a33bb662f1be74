// Image files before and while they are burnt: the volume an image holds (ISO 9660,
// UDF, both, or none), and an image whose size is not a multiple of 2048 bytes burnt
// with its last block completed by zeros, without an error, its progress never past
// its size.
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "burner/image_volume.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

// `blocks` blocks of zeros with a volume descriptor of identifier `ids[i]` (type 0 for
// the extended area's, 1 for CD001, 255 for a terminator named CD001-END, 0 for a boot
// record named CD001-BOOT) at block 16 + i.
std::string Descriptors(const std::vector<std::string>& ids, size_t blocks = 64) {
  std::string image(blocks * 2048, '\0');
  for (size_t i = 0; i < ids.size(); ++i) {
    char* d = &image[(16 + i) * 2048];
    const bool iso = ids[i] == "CD001";
    d[0] = static_cast<char>(ids[i] == "CD001-END" ? 255 : iso ? 1 : 0);
    std::memcpy(d + 1, ids[i].data(), 5);
    d[6] = 1;
  }
  return image;
}

class ImageCheck : public Burn {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = sources + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Run(const std::string& command) {
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return command;
  }
};

TEST_F(ImageCheck, VolumesOfImageFiles) {
  using V = TImageVolume;
  // Images made by independent tools: genisoimage's ISO 9660 and its ISO 9660/UDF bridge.
  Run("genisoimage -quiet -o '" + sources + "/plain.iso' '" + sources + "/Disc'");
  Run("genisoimage -quiet -udf -o '" + sources + "/bridge.iso' '" + sources + "/Disc'");
  Compile();
  burner->LayoutImage(true);
  ASSERT_EQ(burner->BuildImage(sources + "/ours.iso", true), 1);
  std::string riff = "RIFF";
  riff.resize(603 * 2048 - 100, '\x11');
  std::string notIso = Descriptors({"CD001"});
  notIso[16 * 2048 + 6] = 2;  // a version no ISO 9660 volume has
  std::string nsrAlone = Descriptors({"NSR03"});
  std::string openArea = Descriptors({"BEA01", "NSR02"});
  std::string shortFile = Descriptors({"CD001"}).substr(0, 16 * 2048 + 1000);
  std::filesystem::create_directories(sources + "/folder.iso");
  const struct {
    std::string file;
    V expected;
  } cases[] = {
      {sources + "/plain.iso", V::Iso9660},
      {sources + "/bridge.iso", V::Iso9660Udf},
      {sources + "/ours.iso", V::Iso9660},
      {Write("udf.img", Descriptors({"BEA01", "NSR03", "TEA01"})), V::Udf},
      {Write("udf2.img", Descriptors({"BEA01", "NSR02", "TEA01"})), V::Udf},
      {Write("bridge.img", Descriptors({"CD001", "CD001-END", "BEA01", "NSR02", "TEA01"})),
       V::Iso9660Udf},
      {Write("boot-first.iso", Descriptors({"CD001-BOOT", "CD001", "CD001-END"})), V::Iso9660},
      {Write("boot-only.iso", Descriptors({"CD001-BOOT", "CD001-END"})), V::None},
      {Write("after-end.iso", Descriptors({"CD001-END", "BEA01", "CD001"})), V::None},
      {Write("wave.iso", riff), V::None},
      {Write("zeros.iso", std::string(40 * 2048, '\0')), V::None},
      {Write("version.iso", notIso), V::None},
      {Write("nsr-alone.img", nsrAlone), V::None},
      {Write("no-terminator.img", openArea), V::None},
      {Write("empty-area.img", Descriptors({"BEA01", "TEA01"})), V::None},
      {Write("short.iso", shortFile), V::None},
      {Write("empty.iso", ""), V::None},
      {sources + "/folder.iso", V::Unreadable},
      {sources + "/missing.iso", V::Unreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(FindImageVolume(c.file)), static_cast<int>(c.expected)) << c.file;
    EXPECT_EQ(HoldsVolume(FindImageVolume(c.file)),
              c.expected != V::None && c.expected != V::Unreadable)
        << c.file;
  }
  // isoinfo, an independent reader, agrees on the two images said to hold ISO 9660.
  for (const char* name : {"plain.iso", "bridge.iso"})
    Run("isoinfo -d -i '" + sources + "/" + name + "' | grep -q '^Volume id:'");
}

TEST_F(ImageCheck, OddSizedImageBurntPadded) {
  // A genisoimage image with bytes after it, and a file holding no volume at all (what
  // the user may force), each of a size that is no multiple of 2048.
  Run("genisoimage -quiet -o '" + sources + "/plain.iso' '" + sources + "/Disc'");
  std::string iso = ReadFile(sources + "/plain.iso");
  std::string tail(1234, '\0');
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>(i * 7 + 1);
  const std::string odd = Write("odd.iso", iso + tail);
  std::string riff = "RIFF";
  riff.resize(150 * 2048 + 300, '\x5A');
  const std::string wave = Write("wave.iso", riff);
  for (const auto& [image, medium] :
       {std::pair{odd, vrec::TMediumKind::CdR}, std::pair{odd, vrec::TMediumKind::DvdPlusR},
        std::pair{wave, vrec::TMediumKind::CdR}, std::pair{wave, vrec::TMediumKind::BdRe}}) {
    SCOPED_TRACE(image + " " + std::to_string(static_cast<int>(medium)));
    const int drive = medium == vrec::TMediumKind::BdRe ? kBdDrive : kDvdDrive;
    Load(medium, drive);
    if (medium == vrec::TMediumKind::BdRe) {
      burner->SelectDevice(burner->DeviceList().at(drive));
      ASSERT_TRUE(burner->FormatBd(TSCSIDevice::TBdFormat::Quick, false, {}));
    }
    results.clear();
    {
      std::lock_guard<std::mutex> hold(messagesLock);
      messages.clear();
    }
    burner->SelectDevice(burner->DeviceList().at(drive));
    const std::string bytes = ReadFile(image);
    const int64_t size = static_cast<int64_t>(bytes.size());
    ASSERT_TRUE(burner->BurnImage(image));
    EXPECT_EQ(burner->TotalBytes(), size);
    int64_t seen = 0;
    EXPECT_TRUE(dispatcher.RunUntil(
        [&] {
          const int64_t now = burner->BytesWritten();
          EXPECT_TRUE(now >= seen && now <= size) << now << " of " << size;
          seen = now;
          return !results.empty();
        },
        120000));
    burner->WaitForJob();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(burner->BytesWritten(), size);
    EXPECT_EQ(burner->Compilation().ImageBlockCount, (size + 2047) / 2048);
    {
      std::lock_guard<std::mutex> hold(messagesLock);
      for (const std::string& m : messages) EXPECT_EQ(m.find("SHORTER"), std::string::npos) << m;
    }
    // The disc holds the file, then zeros to the end of its last block.
    std::string expected = bytes;
    expected.resize(static_cast<size_t>((size + 2047) / 2048 * 2048), '\0');
    std::string disc(expected.size(), '\1');
    const uint32_t blocks = static_cast<uint32_t>(expected.size() / 2048);
    for (uint32_t at = 0; at < blocks; at += 32) {
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(32, blocks - at));
      ASSERT_TRUE(device->ReadSectors(at, n, n * 2048u,
                                      reinterpret_cast<uint8_t*>(&disc[size_t{at} * 2048])));
    }
    EXPECT_TRUE(disc == expected);
  }
}

}  // namespace
}  // namespace melvaro::test
