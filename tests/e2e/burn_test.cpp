// Burning compilations and images through the engine to every writable virtual medium:
// the commands that reach the drive, the disc read back by xorriso, and the failures.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/byte_order.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

// Registers the shared virtual-recorder folder with googletest, which takes ownership and sets it
// up before any test in this file runs; the pointer itself is never read.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

// One medium to burn to, the close commands Closes() must return in order, and whether a FORMAT
// UNIT ("04") must appear among the ops.
struct TBurnCase {
  const char* name;
  vrec::TMediumKind medium;
  // Empty for the restricted-overwrite DVD-RW and DVD-RAM cases, where the burn sends no close at
  // all.
  std::vector<std::string> closes;
  bool format;  // an unformatted DVD+RW: formatted (in the background) by the write thread
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const TBurnCase& c, std::ostream* os) {
  *os << c.name;
}

// Burn supplies Load, BurnCompilation, Ops, Closes, CheckDisc and the recorder; WithParamInterface
// adds GetParam for the case table below.
class BurnMedia : public Burn, public ::testing::WithParamInterface<TBurnCase> {};

TEST_P(BurnMedia, CompilationReadsBackAsItsSources) {
  const TBurnCase& c = GetParam();
  Load(c.medium);
  // Cleared after Load so that Ops() and Cdbs() hold only what the burn sends, and the tail
  // positions below count from the burn's own last command.
  recorder->Clear();
  // BurnCompilation returns the job's error text, which is empty on success.
  ASSERT_EQ(BurnCompilation(), "");
  const auto ops = Ops();
  EXPECT_EQ(Closes(), c.closes);
  // Data, then the flush, then the restore: the write parameters of a CD (none for DVD
  // media), the drive's own speeds (SET CD SPEED to the fastest; for DVD media SET
  // STREAMING restoring the drive's defaults), the tray loaded.
  const auto lastWrite = std::find(ops.rbegin(), ops.rend(), "2A");
  ASSERT_NE(lastWrite, ops.rend());
  EXPECT_NE(std::find(ops.rbegin(), lastWrite, "35"), lastWrite) << "SYNCHRONIZE CACHE";
  const bool cd = vrec::KindInfo(c.medium).cd;
  // Both lists have 7 entries, matching the 7-op tail taken next.
  const std::vector<std::string> restore =
      cd ? std::vector<std::string>{"55", "BB", "01", "1E", "1B", "01", "00"}
         : std::vector<std::string>{"BB", "B6", "01", "1E", "1B", "01", "00"};
  const std::vector<std::string> tail(ops.end() - 7, ops.end());
  EXPECT_EQ(tail, restore);
  const auto cdbs = recorder->Cdbs();
  // SET CD SPEED sits 6 from the end on a CD and 7 on DVD media, where SET STREAMING follows it;
  // for example, with 100 CDBs it is index 94 or 93.
  const auto& speed = cdbs[cdbs.size() - 6 - (cd ? 0 : 1)];
  EXPECT_EQ(GetBe16(&speed[2]), 0xFFFF) << "the fastest read speed";
  EXPECT_EQ(GetBe16(&speed[4]), 0xFFFF) << "the fastest write speed";
  // Three from the end is START STOP UNIT; byte 4 equal to 0x03 sets both the Start and LoEj bits.
  EXPECT_EQ(cdbs[cdbs.size() - 3][4], 0x03) << "load, not eject";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "04") > 0, c.format);
  // Only DVD-R is checked for RESERVE TRACK and the time-stamp structure ("BF").
  if (c.medium == vrec::TMediumKind::DvdR) {
    EXPECT_NE(std::find(ops.begin(), ops.end(), "53"), ops.end()) << "RESERVE TRACK";
    EXPECT_NE(std::find(ops.begin(), ops.end(), "BF"), ops.end()) << "time stamp";
  }
  // Every image block is counted once, and no padding block is counted.
  EXPECT_EQ(burner->BytesWritten(), burner->Compilation().ImageBlocks() * 2048);
  CheckDisc(burner->Compilation().StartBlock);
  // A DVD write carries 32 blocks; past the image's end they hold zeros, not the bytes
  // of an earlier block.
  const uint32_t end =
      static_cast<uint32_t>(burner->Compilation().StartBlock + burner->Compilation().ImageBlocks());
  if (!vrec::KindInfo(c.medium).cd && end % 32 != 0) {
    const uint32_t tail = 32 - end % 32;
    // Filled with 0xEE, so a read that leaves bytes unset fails the zero comparison.
    std::vector<uint8_t> rest(size_t{tail} * 2048, 0xEE);
    ASSERT_TRUE(device->ReadSectors(end, static_cast<uint16_t>(tail), tail * 2048u, rest.data()));
    EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0));
  }
  // After a successful burn the write thread has ended and the cache is drained.
  EXPECT_FALSE(burner->JobRunning());
  EXPECT_EQ(burner->CacheFillPercent(), 0);
}

// The generator names each instance by TBurnCase::name, so these names must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Vrec, BurnMedia,
    ::testing::Values(
        TBurnCase{"CdR", vrec::TMediumKind::CdR, {"5B.2"}, false},
        TBurnCase{"CdRw", vrec::TMediumKind::CdRw, {"5B.2"}, false},
        TBurnCase{"DvdR", vrec::TMediumKind::DvdR, {"5B.1", "5B.2"}, false},
        TBurnCase{"DvdRwRestricted", vrec::TMediumKind::DvdRwRo, {}, false},
        TBurnCase{"DvdRwSequential", vrec::TMediumKind::DvdRwSeq, {"5B.1", "5B.2"}, false},
        TBurnCase{"DvdPlusRwUnformatted", vrec::TMediumKind::DvdPlusRw, {"5B.2"}, true},
        TBurnCase{"DvdPlusR", vrec::TMediumKind::DvdPlusR, {"5B.1", "5B.2"}, false},
        TBurnCase{"DvdPlusRDl", vrec::TMediumKind::DvdPlusRDl, {"5B.1", "5B.2"}, false},
        TBurnCase{"DvdRam", vrec::TMediumKind::DvdRam, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The disc's first `blocks` blocks, read through the drive.
std::string DiscBlocks(TSCSIDevice& d, uint32_t blocks) {
  // Zero-filled; the reads below overwrite it in pieces of at most 32 blocks, e.g. 70 blocks as
  // 32, 32 and 6.
  std::string out(size_t{blocks} * 2048, '\0');
  for (uint32_t at = 0; at < blocks; at += 32) {
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(32, blocks - at));
    // EXPECT rather than ASSERT: a failed read leaves zeros, and the caller's comparison then
    // reports the mismatch too.
    EXPECT_TRUE(
        d.ReadSectors(at, n, n * 2048u, reinterpret_cast<uint8_t*>(&out[size_t{at} * 2048])));
  }
  return out;
}

TEST_F(Burn, ImagesBurntBlockForBlock) {
  // One built by the engine, one by genisoimage.
  Compile();
  burner->LayoutImage(true);
  const std::string ours = sources + "/ours.iso";
  // A direct build returns 1 once the file is complete, unlike the cached build below, which
  // returns 255 and finishes as a job.
  ASSERT_EQ(burner->BuildImage(ours, true), 1);
  const std::string theirs = sources + "/theirs.iso";
  ASSERT_EQ(
      std::system(("genisoimage -quiet -J -o '" + theirs + "' '" + sources + "/Disc'").c_str()), 0);
  // The engine's image goes to a CD-R and genisoimage's to a DVD+R, both in kDvdDrive.
  for (const auto& [image, medium] :
       {std::pair{ours, vrec::TMediumKind::CdR}, std::pair{theirs, vrec::TMediumKind::DvdPlusR}}) {
    SCOPED_TRACE(image);
    Load(medium);
    results.clear();
    burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
    // Finish waits for the started job and returns its error text.
    ASSERT_EQ(Finish(burner->BurnImage(image)), "");
    const std::string bytes = ReadAll(image);
    // Both images are whole blocks, so the block count times 2048 equals the file size.
    EXPECT_EQ(burner->Compilation().ImageBlockCount * 2048, static_cast<int64_t>(bytes.size()));
    // Blank media take the image from block 0, so the disc's first blocks must equal the file byte
    // for byte.
    EXPECT_EQ(DiscBlocks(*device, static_cast<uint32_t>(bytes.size() / 2048)), bytes);
  }
  results.clear();
  // A missing file fails before any job starts: BurnImage returns false and delivers its single
  // message synchronously.
  EXPECT_FALSE(burner->BurnImage(sources + "/missing.iso"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0],
            "CAN'T OPEN FILE \"" + sources + "/missing.iso\" OR FILE IS IN USES BY OTHER SOFTWARE");
}

TEST_F(Burn, BuildImageThroughTheCacheAddsOnlyThePostGap) {
  // Without big.bin the direct image stays under 300 blocks, so the cached build must pad it.
  std::filesystem::remove(sources + "/Disc/big.bin");
  Compile();
  burner->LayoutImage(true);
  const std::string direct = sources + "/direct.iso", cached = sources + "/cached.iso";
  ASSERT_EQ(burner->BuildImage(direct, true), 1);
  results.clear();
  // 255 means the build runs as a job; Finish(true) waits for its result.
  EXPECT_EQ(burner->BuildImage(cached, false), 255);
  ASSERT_EQ(Finish(true), "");
  const std::string a = ReadAll(direct), b = ReadAll(cached);
  ASSERT_LT(a.size(), 300u * 2048);
  ASSERT_EQ(b.size(), 300u * 2048) << "completed to 300 blocks";
  // File data is compared from FirstFileBlock onward, and the first 16 blocks separately; the
  // blocks in between are not compared.
  const size_t data = size_t{burner->Compilation().FirstFileBlock} * 2048;
  EXPECT_EQ(a.substr(data), b.substr(data, a.size() - data)) << "the same file data";
  EXPECT_EQ(a.substr(0, 16 * 2048), b.substr(0, 16 * 2048));
  // Every byte past the direct image's length is zero.
  EXPECT_EQ(b.find_first_not_of('\0', a.size()), std::string::npos) << "zeros after";

  results.clear();
  EXPECT_EQ(burner->BuildImage(sources + "/no/such/folder/x.iso", false), 255);
  EXPECT_EQ(Finish(true), "CAN'T CREATE FILE \"" + sources + "/no/such/folder/x.iso\"");
  // A failed create does not make the missing parent folders.
  EXPECT_FALSE(std::filesystem::exists(sources + "/no"));
}

TEST_F(Burn, AbortWhileStreamingFlushesButNeitherClosesNorRestores) {
  Load(vrec::TMediumKind::CdR);
  burner->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t) {
    // Aborts from inside the debug callback once writing starts, so the abort arrives mid-stream.
    if (m.find("STARTING WRITE PROCESS") != std::string::npos) burner->AbortOperation();
  };
  recorder->Clear();
  EXPECT_EQ(BurnCompilation(), "OPERATION ABORTED BY USER");
  const auto ops = Ops();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "35"), ops.end()) << "SYNCHRONIZE CACHE";
  EXPECT_TRUE(Closes().empty());
  const auto lastSpeed = std::find(ops.rbegin(), ops.rend(), "BB");
  const auto firstWrite = std::find(ops.begin(), ops.end(), "2A");
  // base() of the last BB is one past it in forward order; at or before the first write means any
  // SET CD SPEED came before the data, not after it.
  EXPECT_TRUE(lastSpeed == ops.rend() || lastSpeed.base() <= firstWrite) << "no restore";
}

TEST_F(Burn, MissingSourcesEndTheJobWithTheirName) {
  Load(vrec::TMediumKind::CdR);
  burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
  Compile();
  // Laid out before readme.txt is removed, so the missing file is found when the burn opens its
  // sources.
  burner->LayoutImage(false);
  std::filesystem::remove(sources + "/Disc/readme.txt");
  recorder->Clear();
  results.clear();
  // The failure comes from BurnCompilation itself (false, one message), and no WRITE(10) is sent.
  EXPECT_FALSE(burner->BurnCompilation()) << "before priming";
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "CAN'T OPEN FILE \"" + sources +
                            "/Disc/readme.txt\" OR FILE IS IN USES BY OTHER SOFTWARE");
  const auto ops = Ops();
  EXPECT_EQ(std::find(ops.begin(), ops.end(), "2A"), ops.end()) << "nothing written";

  // Removed while the burn runs: the cache is full of the 4 MiB file in front of it.
  // Writing has begun, so the disc is completed (the file's blocks hold zeros) and the
  // job names the file.
  MakeFile("Disc/readme.txt", 100);
  // 4 MiB, enough to fill the default cache in front of zzz-later.txt.
  MakeFile("Disc/aaa-first.bin", 4 << 20);
  MakeFile("Disc/zzz-later.txt", 10);
  // zzz-later.txt is removed only once writing has begun.
  burner->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t) {
    if (m.find("STARTING WRITE PROCESS") != std::string::npos)
      std::filesystem::remove(sources + "/Disc/zzz-later.txt");
  };
  EXPECT_EQ(BurnCompilation(), "CAN'T OPEN FILE \"" + sources +
                                   "/Disc/zzz-later.txt\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_EQ(Closes(), std::vector<std::string>{"5B.2"});
  // Recreated as 10 zero bytes, matching the zeros burnt in its place, so CheckDisc can compare
  // the disc against the sources.
  std::ofstream(sources + "/Disc/zzz-later.txt", std::ios::binary) << std::string(10, '\0');
  CheckDisc(burner->Compilation().StartBlock);
}

TEST_F(Burn, ABusyDriveIsWaitedForAndAWriteErrorEndsTheJob) {
  Load(vrec::TMediumKind::DvdPlusR);
  // With the drive busy at first, the burn still succeeds and the disc reads back.
  SetFaults("busy=6");
  EXPECT_EQ(BurnCompilation(), "");
  CheckDisc(0);
  Load(vrec::TMediumKind::DvdPlusR);
  SetFaults("write-error-at=200");
  const std::string error = BurnCompilation();
  // rfind at position 0 returning 0 means the error text starts with the prefix.
  EXPECT_EQ(error.rfind("WRITER ERROR [", 0), 0u) << error;
  EXPECT_EQ(error.back(), ']');
}

TEST_F(Burn, AJobHoldsTheDriveFromItsFirstCommandToItsEnd) {
  Load(vrec::TMediumKind::DvdPlusR);
  recorder->Clear();
  EXPECT_EQ(BurnCompilation(), "");
  // RESERVE(6) at the job's start and RELEASE(6) at its end, once each.
  EXPECT_EQ(recorder->Reservations(), (std::vector<uint8_t>{0x16, 0x17}));
  EXPECT_FALSE(burner->DriveClaimed()) << "released at the job's end";
  // A claim belongs to the drive it was taken on: choosing a drive gives it up.
  ASSERT_TRUE(burner->ClaimDrive());
  EXPECT_TRUE(burner->DriveClaimed());
  recorder->Clear();
  burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
  EXPECT_FALSE(burner->DriveClaimed());
  // Selecting a drive sends only the release for the claim taken on the previous one.
  EXPECT_EQ(recorder->Reservations(), (std::vector<uint8_t>{0x17}));
}

TEST_F(Burn, TestWriteFinalizeTrackAndFinalizeDisc) {
  Load(vrec::TMediumKind::CdR);
  burner->TestWrite = true;
  recorder->Clear();
  EXPECT_EQ(BurnCompilation(), "");
  // A test write sends no close and leaves the disc blank.
  EXPECT_TRUE(Closes().empty());
  EXPECT_EQ(device->DiscStatus(), 0) << "nothing recorded";
  burner->TestWrite = false;

  burner->FinalizeTrack = false;
  // Burnt onto the same CD-R, since the test write recorded nothing.
  EXPECT_EQ(BurnCompilation(), "");
  TDisc disc;
  device->GetDiscInfo(disc);
  EXPECT_EQ(disc.LastSessionState, 1) << "the session stays open";
  burner->FinalizeTrack = true;

  // Reloaded, so FinalizeDisc is checked on a blank disc from block 0.
  Load(vrec::TMediumKind::CdR);
  burner->FinalizeDisc = true;
  EXPECT_EQ(BurnCompilation(), "");
  EXPECT_EQ(device->DiscStatus(), 2) << "complete";
  CheckDisc(0);
}

}  // namespace
}  // namespace melvaro::test
