// Blu-ray discs through the engine on the virtual BD writer: each kind named, sized and
// counted in BD speeds; BD-R burnt in whole clusters at the next writable block asked
// of the last track, closed by track and session or finalized, read back by xorriso; a
// test write refused with the disc left blank; a BD-RE formatted by the burn when it
// never was, grown by a session whose descriptors reach block 0; formatting each way
// with the drive's progress, and the refusals.
#include <algorithm>

#include "burner/disc_burner.h"
#include "drive/messages.h"
#include "platform/byte_order.h"
#include "platform/dispatcher.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

// The static initializer registers the folder environment before any test runs; the returned
// pointer itself is not used.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

using TSpares = TSCSIDevice::TSpareAreas;
using TFormat = TSCSIDevice::TBdFormat;

class BluRayMedia : public TVrecDriveTest {};

TEST_F(BluRayMedia, EachKindIsNamedSizedAndCountedInBdSpeeds) {
  struct TCase {
    vrec::TMediumKind medium;
    uint8_t kind;
    const char* name;
    uint32_t blocks;
    TSpares spares;
  };
  // A single layer has 12219392 blocks and a double layer twice that. BD-R reports no spare areas,
  // and a fresh BD-RE reports them unformatted.
  const TCase cases[] = {
      {vrec::TMediumKind::BdR, kKindBdR, "BD-R", 12219392, TSpares::None},
      {vrec::TMediumKind::BdRDl, kKindBdR, "BD-R", 24438784, TSpares::None},
      {vrec::TMediumKind::BdRe, kKindBdRe, "BD-RE", 12219392, TSpares::Unformatted},
      {vrec::TMediumKind::BdReDl, kKindBdRe, "BD-RE", 24438784, TSpares::Unformatted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(vrec::KindInfo(c.medium).name);
    Load(c.medium, kBdDrive);
    const uint8_t kind = device->MediumKind();
    EXPECT_EQ(kind, c.kind);
    // BD kinds take the last four values, after the sixteen older kinds, so existing kind numbers
    // keep their meaning.
    EXPECT_GE(kind, kMediumKindCount - 4) << "BD kinds follow the first sixteen";
    EXPECT_EQ(MediumKindName(kind), c.name);
    TDisc disc;
    device->GetDiscInfo(disc);
    EXPECT_EQ(disc.MediumName, c.name);
    EXPECT_EQ(disc.TotalBlocks, c.blocks);
    EXPECT_EQ(device->DiscCapacity(), c.blocks);
    EXPECT_EQ(device->FreeBlocks(), c.blocks);
    uint32_t user = 0;
    EXPECT_EQ(device->SpareAreas(user), c.spares);
    if (c.spares == TSpares::None) EXPECT_EQ(user, c.blocks);
    // BD speeds count 1X as 4496 KB/s: 35965 / 4496 is 7.999, shown as 8.0X.
    EXPECT_EQ(TSCSIDevice::SpeedText(device->MaxWriteSpeed(), kind), "8.0X(35,965 KB/s)");
    EXPECT_EQ(TSCSIDevice::SpeedText(4496, kind), "1.0X(4,496 KB/s)");
    EXPECT_FALSE(TSCSIDevice::SimulationPossible(kind));
  }
  // The names of the kinds before them stay where they were.
  EXPECT_EQ(MediumKindName(kKindDdcdRw), "DDCD-RW");
  EXPECT_EQ(MediumKindName(kKindDvdPlusRDl), "DVD+R DL");
  EXPECT_EQ(MediumKindName(kKindBdRom), "BD-ROM");
  EXPECT_EQ(MediumKindName(kKindBdRRrm), "BD-R");
  // A value outside the table is named UNKNOWN.
  EXPECT_EQ(MediumKindName(200), "UNKNOWN");
  // Profiles 0040h and 0042h map to BD-ROM and the BD-R kind named by kKindBdRRrm.
  EXPECT_EQ(KindOfProfile(0x0040), kKindBdRom);
  EXPECT_EQ(KindOfProfile(0x0042), kKindBdRRrm);
  // The DVD writer does not take the disc for a CD.
  Load(vrec::TMediumKind::BdR, kDvdDrive);
  // In the DVD writer the BD-R is not recognized, and the kind stays unknown.
  EXPECT_EQ(device->MediumKind(), kKindUnknown);
}

TEST_F(BluRayMedia, FormatsEachWayWithTheDrivesProgress) {
  struct TCase {
    const char* what;
    vrec::TMediumKind medium;
    TFormat format;
    bool full;
    TSpares spares;
    uint32_t blocks;
  };
  // A format with spares leaves 11826176 user blocks, 393216 fewer than a single layer's 12219392.
  // The double layer loses 786432, and without spares all 12219392 remain. A blank BD-R can be
  // formatted with spares too.
  const TCase cases[] = {
      {"quick", vrec::TMediumKind::BdRe, TFormat::Quick, false, TSpares::Present, 11826176},
      {"with spares", vrec::TMediumKind::BdRe, TFormat::WithSpares, false, TSpares::Present,
       11826176},
      {"certified", vrec::TMediumKind::BdRe, TFormat::WithSpares, true, TSpares::Present, 11826176},
      {"without spares", vrec::TMediumKind::BdRe, TFormat::WithoutSpares, false, TSpares::None,
       12219392},
      {"double layer", vrec::TMediumKind::BdReDl, TFormat::Quick, false, TSpares::Present,
       23652352},
      {"BD-R spares", vrec::TMediumKind::BdR, TFormat::WithSpares, false, TSpares::Present,
       11826176},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.medium, kBdDrive);
    std::vector<int> progress;
    // The callback collects the drive's progress; the format must report at least once and never
    // go backwards.
    ASSERT_TRUE(device->FormatBd(c.format, c.full, [&](int p) { progress.push_back(p); }))
        << device->LastErrorText();
    ASSERT_FALSE(progress.empty()) << "the format was waited for";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    uint32_t user = 0;
    EXPECT_EQ(device->SpareAreas(user), c.spares);
    EXPECT_EQ(user, c.blocks);
    EXPECT_EQ(device->DiscCapacity(), c.blocks);
  }
}

TEST_F(BluRayMedia, RefusesFormatsThatDoNotApply) {
  Load(vrec::TMediumKind::BdRe, kBdDrive);
  // A full (certified) format without spares is refused with its own message, as is a BD-R format
  // without spares.
  EXPECT_FALSE(device->FormatBd(TFormat::WithoutSpares, true, {}));
  EXPECT_EQ(device->LastErrorText(), msg::kFullFormatNeedsSpares);
  Load(vrec::TMediumKind::BdR, kBdDrive);
  EXPECT_FALSE(device->FormatBd(TFormat::WithoutSpares, false, {}));
  EXPECT_EQ(device->LastErrorText(), msg::kBdRWithoutSpares);
  // One cluster of 32 blocks of 2048 bytes, written at block 0, makes the BD-R no longer blank, so
  // even a quick format is refused.
  std::vector<uint8_t> cluster(32 * 2048, 0x42);
  ASSERT_TRUE(device->WriteSectors(0, 32, 0x50, 32 * 2048, cluster.data()));
  EXPECT_FALSE(device->FormatBd(TFormat::Quick, false, {}));
  EXPECT_EQ(device->LastErrorText(), msg::kBdRNotBlank);
  // A DVD+RW in the BD drive is named by its kind in the refusal.
  Load(vrec::TMediumKind::DvdPlusRw, kBdDrive);
  EXPECT_FALSE(device->FormatBd(TFormat::Quick, false, {}));
  EXPECT_EQ(device->LastErrorText(), msg::Format(msg::kNotBdFormattable, std::string("DVD+RW")));
}

// A BD-RE takes no BLANK: erasing formats it anew, quickly or with a full
// certification, and it reads blank afterwards.
TEST_F(BluRayMedia, ErasingABdReFormatsItAnew) {
  TQueueDispatcher dispatcher;
  std::vector<bool> done;
  device->Dispatcher = &dispatcher;
  // The erase reports its end through the dispatcher, so the test must pump it; the callback gets
  // whether an error occurred.
  device->OnEraseDone = [&](TSCSIDevice*, bool withError) { done.push_back(withError); };
  for (const uint8_t blankType : {1, 0}) {
    SCOPED_TRACE(blankType == 1 ? "quick" : "full");
    done.clear();
    Load(vrec::TMediumKind::BdRe, kBdDrive);
    // Formatting without spares first shows that the 11826176 user blocks checked afterwards come
    // from the erase formatting anew with spares.
    ASSERT_TRUE(device->FormatBd(TFormat::WithoutSpares, false, {})) << device->LastErrorText();
    WriteTrack(kKindBdRe, 2000);
    ASSERT_GT(device->VolumeBlocks(), 0u) << "a volume before the erase";
    ASSERT_TRUE(device->StartErase(blankType)) << device->LastErrorText();
    // Pumps events for up to 60 s until the done event arrives.
    ASSERT_TRUE(dispatcher.RunUntil([&] { return !done.empty(); }, 60000));
    // The erase's thread ends after its event; the dispatcher must outlive it.
    device->WaitForErase();
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_EQ(device->VolumeBlocks(), 0u) << "no volume afterwards";
    uint32_t user = 0;
    EXPECT_EQ(device->SpareAreas(user), TSpares::Present);
    EXPECT_EQ(user, 11826176u);
  }
  // Cleared so the device keeps no pointer to the dispatcher once it goes out of scope.
  device->Dispatcher = nullptr;
}

class BluRayBurn : public Burn {
 protected:
  const vrec::TMedium& Disc() {
    // Opens a new store over the drive's folder on every call, so each check sees the disc as
    // written so far.
    store = std::make_unique<vrec::TDriveStore>(TVrecFolderEnvironment::folder, kBdDrive);
    std::string error;
    store->Refresh(&error);
    return *store->Medium();
  }
  // The WRITE commands of the job: start block and count.
  std::vector<std::pair<uint32_t, uint32_t>> Writes() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& cdb : recorder->Cdbs())
      if (cdb[0] == 0x2A) out.emplace_back(GetBe32(&cdb[2]), GetBe16(&cdb[7]));
    return out;
  }
  bool AskedForTrackFF() {
    const auto cdbs = recorder->Cdbs();
    return std::any_of(cdbs.begin(), cdbs.end(), [](const std::vector<uint8_t>& cdb) {
      // READ TRACK INFORMATION (52h) with address type 1, by track number, asking for track FFh.
      return cdb[0] == 0x52 && (cdb[1] & 3) == 1 && GetBe32(&cdb[2]) == 0xFF;
    });
  }
  std::unique_ptr<vrec::TDriveStore> store;
};

TEST_F(BluRayBurn, BdRSessionsInWholeClustersClosedAndFinalized) {
  Load(vrec::TMediumKind::BdR, kBdDrive);
  // "All" gathers every session's files, so later sessions can be checked against the whole disc.
  const std::string all = sources + "/All";
  std::filesystem::copy(sources + "/Disc", all, std::filesystem::copy_options::recursive);
  uint32_t previous = 0;
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE(session);
    // The first session holds the Disc folder, each later one a file more.
    const std::string folder = sources + "/S" + std::to_string(session);
    if (session > 1) {
      MakeFile("S" + std::to_string(session) + "/s" + std::to_string(session) + ".txt", 5000);
      std::filesystem::copy(folder, all, std::filesystem::copy_options::recursive);
    }
    recorder->Clear();
    // The first session imports nothing. Later ones pass 255 and are checked against the gathered
    // folder, so they must carry the earlier files.
    burner->Compilation().ImportSessionNumber = session == 1 ? 0 : 255;
    burner->FinalizeDisc = session == 3;
    ASSERT_EQ(BurnCompilation(kBdDrive, session == 1 ? "" : folder), "");
    const uint32_t start = burner->Compilation().StartBlock;
    // Each session starts on a 32-block cluster boundary, and each starts beyond the one before.
    EXPECT_EQ(start % 32, 0u);
    if (session > 1) EXPECT_GT(start, previous);
    previous = start;
    const auto writes = Writes();
    ASSERT_FALSE(writes.empty());
    for (const auto& [block, count] : writes) {
      EXPECT_EQ(block % 32, 0u) << block;
      // Each WRITE covers exactly one cluster.
      EXPECT_EQ(count, 32u) << block;
    }
    EXPECT_FALSE(AskedForTrackFF()) << "the last track is asked for, not FFh";
    // The track close 5B.1 comes first, then 5B.2 to close the session, or 5B.6 to finalize on the
    // third.
    EXPECT_EQ(Closes(), (std::vector<std::string>{"5B.1", session == 3 ? "5B.6" : "5B.2"}));
    // Disc status 1 after an appendable session, 2 once finalized.
    EXPECT_EQ(Disc().DiscStatus(), session == 3 ? 2 : 1);
    {
      std::lock_guard<std::mutex> hold(messagesLock);
      const std::string start = ">>> STARTING WRITE PROCESS ON BD-R AT 8.0X (35,965 KB/s)";
      EXPECT_NE(std::find(messages.begin(), messages.end(), start), messages.end())
          << "the log names the medium and counts in BD speeds";
      // Cleared under the lock, so each session's log is checked alone.
      messages.clear();
    }
    if (session == 1)
      CheckDisc(start, "", kBdDrive);
    else
      CheckDisc(start, all, kBdDrive);
  }
  EXPECT_EQ(Disc().sessions.size(), 3u);
}

TEST_F(BluRayBurn, TestWriteOnBdRIsRefusedBeforeAnythingIsWritten) {
  Load(vrec::TMediumKind::BdR, kBdDrive);
  recorder->Clear();
  // BD-R takes no simulated write, so the burn must be refused before any WRITE is sent.
  burner->TestWrite = true;
  const std::string error = BurnCompilation(kBdDrive);
  EXPECT_EQ(error, msg::Format(msg::kTestWriteNotPossible, std::string("BD-R")));
  EXPECT_TRUE(Writes().empty());
  // Status 0: the disc is still blank after the refusal.
  EXPECT_EQ(Disc().DiscStatus(), 0) << "still blank";
  EXPECT_TRUE(Disc().sessions.empty());
}

TEST_F(BluRayBurn, BdReIsFormattedByItsFirstBurnAndGrownBySessions) {
  Load(vrec::TMediumKind::BdRe, kBdDrive);
  recorder->Clear();
  ASSERT_EQ(BurnCompilation(kBdDrive), "");
  const auto ops = Ops();
  // The never-formatted BD-RE gets its FORMAT UNIT from the burn itself, leaving the quick
  // format's 11826176 blocks.
  EXPECT_NE(std::find(ops.begin(), ops.end(), "04"), ops.end()) << "FORMAT UNIT";
  EXPECT_TRUE(Disc().formatted);
  EXPECT_EQ(Disc().capacity, 11826176u) << "the quick format's default spare areas";
  CheckDisc(0, "", kBdDrive);

  const std::string both = sources + "/Both";
  std::filesystem::copy(sources + "/Disc", both, std::filesystem::copy_options::recursive);
  MakeFile("Second/second.bin", 70001);
  std::filesystem::copy(sources + "/Second", both, std::filesystem::copy_options::recursive);
  recorder->Clear();
  // Importing the earlier session makes the second hold both folders.
  burner->Compilation().ImportSessionNumber = 255;
  ASSERT_EQ(BurnCompilation(kBdDrive, sources + "/Second"), "");
  const uint32_t start = burner->Compilation().StartBlock;
  EXPECT_GT(start, 0u);
  const auto second = Ops();
  // The second burn finds the disc formatted and sends no FORMAT UNIT.
  EXPECT_EQ(std::find(second.begin(), second.end(), "04"), second.end()) << "formatted once";
  EXPECT_TRUE(Closes().empty()) << "nothing to close on a BD-RE";
  // The new descriptors are copied to block 0, after the session's data.
  const auto writes = Writes();
  ASSERT_FALSE(writes.empty());
  // The last WRITE goes to block 0, after the session's data.
  EXPECT_EQ(writes.back().first, 0u);
  CheckDisc(start, both, kBdDrive);
  // The volume reads the same from the session start and from block 0, each showing both folders.
  CheckDisc(0, both, kBdDrive);
}

}  // namespace
}  // namespace melvaro::test
