// Drive and medium information read through the engine from every kind of virtual
// medium: blank, with one open session, with a closed session, and after closing the
// disc. The sessions are written with plain WRITE and CLOSE TRACK/SESSION commands.
#include <cstdio>
#include <fstream>

#include "support/vrec_drive.h"

namespace melvaro::test {
namespace {

// Registers the folder environment with googletest at static initialisation, so it is set up once
// before any test in this binary runs; the pointer is kept only to force that call.
// TVrecFolderEnvironment::folder is where the pressed image below is written.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

// Every query of the medium, on one line.
std::string Describe(TSCSIDevice& d) {
  // The disc-information fields and the separate per-query answers go into one line, so a single
  // string comparison shows whether both ways of asking the engine agree.
  TDisc disc;
  d.GetDiscInfo(disc);
  const uint8_t kind = d.MediumKind();
  const bool erasable = d.IsErasable();
  const int sessions = d.SessionCount();
  // Used and free are printed next to the recorded and total blocks from TDisc. The cases show
  // they need not match, for example DVD-RAM reports 3008 recorded blocks but 3000 used.
  const uint32_t used = d.UsedBlocks(), free = d.FreeBlocks(), capacity = d.DiscCapacity();
  // snprintf cuts anything past 399 characters. Over-long output would then fail the comparison
  // rather than overrun the buffer; every expected line is well under that.
  char line[400];
  // The medium name is printed only when disc.Ready is set. With no medium the line reads "not
  // ready" whatever MediumName holds.
  std::snprintf(line, sizeof line,
                "kind %d, %s, %u/%u blocks, sessions %d-%d, last %d, disc %d, erasable %d | %s "
                "sessions %d used %u free %u capacity %u",
                kind, disc.Ready ? disc.MediumName.c_str() : "not ready", disc.RecordedBlocks,
                disc.TotalBlocks, disc.FirstSession, disc.LastSession, disc.LastSessionState,
                disc.DiscState, disc.Erasable, erasable ? "erasable" : "fixed", sessions, used,
                free, capacity);
  return line;
}

// One virtual medium type, the kind number set on the device for it, and the Describe line
// expected after each stage of the test.
struct TMediumCase {
  const char* name;
  vrec::TMediumKind medium;
  uint8_t kind;
  // The index follows the order the test reaches the states, so expected[i] is compared after the
  // i-th step of the same test.
  std::array<const char*, 4> expected;  // blank, open session, closed session, closed disc
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const TMediumCase& c, std::ostream* os) {
  *os << c.name;
}

// The test fixture supplies Load, device, WriteTrack and CloseSession. The parameter interface
// adds one TMediumCase per instantiated case.
class MediumInformation : public TVrecDriveTest,
                          public ::testing::WithParamInterface<TMediumCase> {};

TEST_P(MediumInformation, BlankOpenSessionClosedSessionClosedDisc) {
  const TMediumCase& c = GetParam();
  Load(c.medium);
  // Set after Load, because Load builds the device. The leading "kind N" in each expected line is
  // what MediumKind reports once this is set.
  device->CurrentMediumKind = c.kind;
  // EXPECT rather than ASSERT lets the later states still be written and checked after one
  // mismatch. The streamed word names which state failed.
  EXPECT_EQ(Describe(*device), c.expected[0]) << "blank";
  // Only the kind value picks this branch, not c.medium. The medium is formatted before its first
  // write; the list bytes and arguments go to the drive unchanged.
  if (c.kind == kKindDvdPlusRw) {
    const uint8_t list[12] = {0, 0x82, 0, 8, 0, 0x23, 5, 0x40, 0x98, 0, 0, 0};
    ASSERT_TRUE(device->FormatUnit(0x11, list, sizeof list));
    // ASSERT ends the test if the format does not finish. Writing to an unformatted medium would
    // make every later expectation fail for an unrelated reason.
    ASSERT_TRUE(device->WaitForReady(10000, 1000));
  }
  // Each stage builds on the disc left by the one before, so these steps cannot be reordered or
  // run alone.
  WriteTrack(c.kind, 3000);
  EXPECT_EQ(Describe(*device), c.expected[1]) << "open session";
  // Closes session 1 without closing the disc, which is why the CD cases still show free blocks
  // afterwards.
  CloseSession(c.kind, 1, false);
  EXPECT_EQ(Describe(*device), c.expected[2]) << "closed session";
  // A second track of 1000 blocks, closed as session 2 with the disc-closing flag set. For CD-R
  // the recorded count goes from 14400 to 15400, and free falls to 0 once the disc is closed.
  WriteTrack(c.kind, 1000);
  CloseSession(c.kind, 2, true);
  EXPECT_EQ(Describe(*device), c.expected[3]) << "closed disc";
}

// For CD-R the free counts follow total blocks minus used: 359849 − 3000 = 356849 with a session
// open, and 359849 − 14400 = 345449 after closing it. The last lambda names each generated test
// after the case's name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Vrec, MediumInformation,
    ::testing::Values(
        TMediumCase{"CdR",
                    vrec::TMediumKind::CdR,
                    kKindCdR,
                    {"kind 2, CD-R, 0/359849 blocks, sessions 0-0, last 0, disc 0, erasable 0 | "
                     "fixed sessions 0 used 0 free 359849 capacity 359999",
                     "kind 2, CD-R, 3000/359849 blocks, sessions 1-1, last 1, disc 1, erasable 0 | "
                     "fixed sessions 1 used 3000 free 356849 capacity 359999",
                     "kind 2, CD-R, 14400/359849 blocks, sessions 1-1, last 0, disc 1, erasable 0 "
                     "| fixed sessions 1 used 14400 free 345449 capacity 359999",
                     "kind 2, CD-R, 15400/359999 blocks, sessions 1-2, last 3, disc 2, erasable 0 "
                     "| fixed sessions 2 used 15399 free 0 capacity 359999"}},
        TMediumCase{"CdRw",
                    vrec::TMediumKind::CdRw,
                    kKindCdRw,
                    {"kind 3, CD-RW, 0/359849 blocks, sessions 0-0, last 0, disc 0, erasable 1 | "
                     "erasable sessions 0 used 0 free 359849 capacity 359999",
                     "kind 3, CD-RW, 3000/359849 blocks, sessions 1-1, last 1, disc 1, erasable 1 "
                     "| erasable sessions 1 used 3000 free 356849 capacity 359999",
                     "kind 3, CD-RW, 14400/359849 blocks, sessions 1-1, last 0, disc 1, erasable 1 "
                     "| erasable sessions 1 used 14400 free 345449 capacity 359999",
                     "kind 3, CD-RW, 15400/359999 blocks, sessions 1-2, last 3, disc 2, erasable 1 "
                     "| erasable sessions 2 used 15399 free 0 capacity 359999"}},
        TMediumCase{"DvdR",
                    vrec::TMediumKind::DvdR,
                    kKindDvdR,
                    {"kind 5, DVD-R, 0/2295104 blocks, sessions 0-0, last 0, disc 0, erasable 0 | "
                     "fixed sessions 0 used 0 free 2295104 capacity 2295104",
                     "kind 5, DVD-R, 3000/2295104 blocks, sessions 0-0, last 1, disc 1, erasable 0 "
                     "| fixed sessions 1 used 3000 free 2292104 capacity 2295104",
                     "kind 5, DVD-R, 0/0 blocks, sessions 1-1, last 0, disc 1, erasable 0 | fixed "
                     "sessions 1 used 3008 free 2292096 capacity 2295104",
                     "kind 5, DVD-R, 0/0 blocks, sessions 1-2, last 0, disc 1, erasable 0 | fixed "
                     "sessions 2 used 4016 free 2291088 capacity 2295104"}},
        TMediumCase{"DvdRam",
                    vrec::TMediumKind::DvdRam,
                    kKindDvdRam,
                    {"kind 6, DVD-RAM, 0/2236704 blocks, sessions 1-1, last 3, disc 3, erasable 1 "
                     "| erasable sessions 1 used 0 free 2236704 capacity 2236704",
                     "kind 6, DVD-RAM, 3008/2236704 blocks, sessions 1-1, last 3, disc 3, erasable "
                     "1 | erasable sessions 1 used 3000 free 2233704 capacity 2236704",
                     "kind 6, DVD-RAM, 3008/2236704 blocks, sessions 1-1, last 3, disc 3, erasable "
                     "1 | erasable sessions 1 used 3000 free 2233704 capacity 2236704",
                     "kind 6, DVD-RAM, 4016/2236704 blocks, sessions 1-1, last 3, disc 3, erasable "
                     "1 | erasable sessions 1 used 3000 free 2233704 capacity 2236704"}},
        TMediumCase{
            "DvdRwRo",
            vrec::TMediumKind::DvdRwRo,
            kKindDvdRwRestricted,
            {"kind 8, DVD-RW Restricted Overwrite, 0/2295104 blocks, sessions 1-1, last 3, disc 2, "
             "erasable 1 | erasable sessions 1 used 0 free 2295104 capacity 2295104",
             "kind 8, DVD-RW Restricted Overwrite, 3008/2295104 blocks, sessions 1-1, last 3, disc "
             "2, erasable 1 | erasable sessions 1 used 2295104 free 2292096 capacity 2295104",
             "kind 8, DVD-RW Restricted Overwrite, 3008/2295104 blocks, sessions 1-1, last 3, disc "
             "2, erasable 1 | erasable sessions 1 used 2295104 free 2292096 capacity 2295104",
             "kind 8, DVD-RW Restricted Overwrite, 4016/2295104 blocks, sessions 1-1, last 3, disc "
             "2, erasable 1 | erasable sessions 1 used 2295104 free 2291088 capacity 2295104"}},
        TMediumCase{
            "DvdRwSeq",
            vrec::TMediumKind::DvdRwSeq,
            kKindDvdRwSequential,
            {"kind 9, DVD-RW Sequential Recording, 0/2295104 blocks, sessions 0-0, last 0, disc 0, "
             "erasable 1 | erasable sessions 0 used 0 free 2295104 capacity 2295104",
             "kind 9, DVD-RW Sequential Recording, 3000/2295104 blocks, sessions 0-0, last 1, disc "
             "1, erasable 1 | erasable sessions 1 used 2295104 free 2292104 capacity 2295104",
             "kind 9, DVD-RW Sequential Recording, 0/0 blocks, sessions 1-1, last 0, disc 1, "
             "erasable 1 | erasable sessions 1 used 0 free 2292096 capacity 2295104",
             "kind 9, DVD-RW Sequential Recording, 0/0 blocks, sessions 1-2, last 0, disc 1, "
             "erasable 1 | erasable sessions 2 used 0 free 2291088 capacity 2295104"}},
        TMediumCase{"DvdPlusRw",
                    vrec::TMediumKind::DvdPlusRw,
                    kKindDvdPlusRw,
                    {"kind 10, DVD+RW, 0/2295104 blocks, sessions 0-0, last 0, disc 0, erasable 1 "
                     "| erasable sessions 0 used 0 free 2295104 capacity 2295104",
                     "kind 10, DVD+RW, 3008/2295104 blocks, sessions 1-1, last 3, disc 2, erasable "
                     "1 | erasable sessions 1 used 3000 free 2292104 capacity 2295104",
                     "kind 10, DVD+RW, 3008/2295104 blocks, sessions 1-1, last 3, disc 2, erasable "
                     "1 | erasable sessions 1 used 3000 free 2292104 capacity 2295104",
                     "kind 10, DVD+RW, 4016/2295104 blocks, sessions 1-1, last 3, disc 2, erasable "
                     "1 | erasable sessions 1 used 3000 free 2292104 capacity 2295104"}},
        TMediumCase{"DvdPlusR",
                    vrec::TMediumKind::DvdPlusR,
                    kKindDvdPlusR,
                    {"kind 11, DVD+R, 0/2295104 blocks, sessions 0-0, last 0, disc 0, erasable 0 | "
                     "fixed sessions 0 used 0 free 2295104 capacity 2295104",
                     "kind 11, DVD+R, 3000/2295104 blocks, sessions 0-0, last 1, disc 1, erasable "
                     "0 | fixed sessions 1 used 3000 free 2292104 capacity 2295104",
                     "kind 11, DVD+R, 0/0 blocks, sessions 1-1, last 0, disc 1, erasable 0 | fixed "
                     "sessions 1 used 3008 free 2292096 capacity 2295104",
                     "kind 11, DVD+R, 0/0 blocks, sessions 1-2, last 3, disc 2, erasable 0 | fixed "
                     "sessions 2 used 0 free 0 capacity 0"}},
        TMediumCase{
            "DvdPlusRDl",
            vrec::TMediumKind::DvdPlusRDl,
            kKindDvdPlusRDl,
            {"kind 12, DVD+R DL, 0/4173824 blocks, sessions 0-0, last 0, disc 0, erasable 0 "
             "| fixed sessions 0 used 0 free 4173824 capacity 4173824",
             "kind 12, DVD+R DL, 3000/4173824 blocks, sessions 0-0, last 1, disc 1, "
             "erasable 0 | fixed sessions 1 used 3000 free 4170824 capacity 4173824",
             "kind 12, DVD+R DL, 0/0 blocks, sessions 1-1, last 0, disc 1, erasable 0 | "
             "fixed sessions 1 used 3008 free 4170816 capacity 4173824",
             "kind 12, DVD+R DL, 0/0 blocks, sessions 1-2, last 3, disc 2, erasable 0 | "
             "fixed sessions 2 used 0 free 0 capacity 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a read-only image holding only an ISO 9660 primary volume descriptor at block 16. The
// same file is then loaded as CD-ROM and as DVD-ROM, and finally the medium is removed.
TEST_F(TVrecDriveTest, PressedDiscsAndNoMedium) {
  const std::string image = TVrecFolderEnvironment::folder + "/pressed.iso";
  // 300 blocks of 2048 zero bytes. Everything except the descriptor fields set below stays zero.
  std::vector<uint8_t> data(300 * 2048, 0);
  data[16 * 2048] = 1;
  std::memcpy(&data[16 * 2048 + 1], "CD001", 5);
  // The volume size is stored little-endian at offset 80 of the descriptor: 44 + 1 × 256 = 300,
  // matching the file's length.
  data[16 * 2048 + 80] = 44;  // 300 blocks
  data[16 * 2048 + 81] = 1;
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));

  // Loads the image file as a pressed CD-ROM in the DVD drive rather than as a blank recordable
  // medium.
  Load(vrec::TMediumKind::CdRom, kDvdDrive, image);
  EXPECT_EQ(Describe(*device),
            "kind 1, CD-ROM, 300/300 blocks, sessions 1-1, last 3, disc 2, erasable 0 | fixed "
            "sessions 1 used 299 free 0 capacity 300");
  // VolumeBlocks agrees with the 300 written into the descriptor, while the Describe line above
  // reports 299 used.
  EXPECT_EQ(device->VolumeBlocks(), 300u);
  Load(vrec::TMediumKind::DvdRom, kDvdDrive, image);
  EXPECT_EQ(Describe(*device),
            "kind 4, DVD-ROM, 0/0 blocks, sessions 1-1, last 3, disc 2, erasable 0 | fixed "
            "sessions 1 used 0 free 0 capacity 0");
  // The store works on the same folder and drive the device was loaded from. Removing the medium
  // through it changes what the already-open device reports next.
  vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
  std::string error;
  store.Refresh(&error);
  // ASSERT stops the test if removal fails, since the no-medium expectations would then be
  // meaningless. Any failure text lands in error.
  ASSERT_TRUE(store.RemoveMedium(&error));
  EXPECT_EQ(Describe(*device),
            "kind 0, not ready, 0/0 blocks, sessions 0-0, last 0, disc 0, erasable 0 | fixed "
            "sessions 0 used 0 free 0 capacity 0");
  // With no medium, DiscStatus returns -1, while every Describe field reads zero.
  EXPECT_EQ(device->DiscStatus(), -1);
}

}  // namespace
}  // namespace melvaro::test
