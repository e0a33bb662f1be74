// StartErase and the erase thread against scripted drive answers: the commands sent for
// each medium, the time-based progress, the end report on the main thread, and the
// failures a drive reports.
#include <cmath>
#include <functional>

#include "platform/dispatcher.h"
#include "support/scripted_drive.h"

namespace melvaro::test {
namespace {

class Erase : public TScriptedDriveTest {
 protected:
  // A drive with the profile that, after the erase command, is busy (NOT READY 04h/07h)
  // for `busyPolls` TEST UNIT READY commands; progress is sampled at each of them.
  void Script(uint16_t profile, int busyPolls) {
    TScriptedDriveSpec s;
    s.profile = profile;
    Start(s);
    device->Dispatcher = &dispatcher;
    device->OnEraseDone = [this](TSCSIDevice*, bool withError) {
      done.push_back(withError);
      onMainThread = dispatcher.OnMainThread();
    };
    hook = [this, busyPolls](TSCSIRequest& r) {
      const uint8_t op = r.CDB[0];
      if (op == 0xA1 || op == 0x04) erasing = true;
      if (op == 0xA1 && refuseBlank) {
        CheckCondition(r, 5, 0x30, 0x05);
        return true;
      }
      if (erasing && op == 0x00) {
        progress.push_back(device->EraseProgress());
        if (busy < busyPolls) {
          ++busy;
          CheckCondition(r, 2, failAsc, busyAscq);
          if (senseProgress) {
            // The progress indication: SKSV, then the fraction done of 65536.
            r.SenseArea[15] = 0x80;
            PutBe16(&r.SenseArea[16], static_cast<uint16_t>(senseProgress(busy)));
          }
          return true;
        }
      }
      if (op == 0x51) {  // disc information: blank afterwards unless told otherwise
        r.BufPointer[2] = static_cast<uint8_t>(0x10 | (erasing ? discStatusAfter : 2));
        return true;
      }
      return false;
    };
  }
  // The drive object goes first: its end waits for the erase thread, running the
  // dispatcher's hand-overs, so the dispatcher must still be there.
  void TearDown() override { device.reset(); }
  bool Run(uint8_t blankType) {
    if (!device->StartErase(blankType)) return false;
    EXPECT_TRUE(dispatcher.RunUntil([&] { return !done.empty(); }, 20000));
    return true;
  }
  std::vector<const TScriptedBackend::TSeen*> Commands(uint8_t op) const {
    std::vector<const TScriptedBackend::TSeen*> out;
    for (const auto& seen : backend->Seen())
      if (seen.cdb[0] == op) out.push_back(&seen);
    return out;
  }

  TQueueDispatcher dispatcher;
  std::vector<bool> done;
  bool onMainThread = false;
  bool erasing = false;
  bool refuseBlank = false;
  int busy = 0;
  uint8_t failAsc = 0x04;
  uint8_t busyAscq = 0x07;
  // The progress the drive gives in its sense data at the busy poll (1 on), when set.
  std::function<uint32_t(int poll)> senseProgress;
  uint8_t discStatusAfter = 0;
  std::vector<int> progress;
};

TEST_F(Erase, QuickAndFullCdRw) {
  struct {
    uint8_t blankType, byte1;
    int expectedSeconds;
  } cases[] = {{1, 0x11, 150}, {0, 0x10, 4500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.blankType});
    done.clear();
    progress.clear();
    erasing = false;
    busy = 0;
    Script(0x000A, 10);
    ASSERT_TRUE(Run(c.blankType));
    const auto blanks = Commands(0xA1);
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_EQ(blanks[0]->cdb.size(), 12u);
    EXPECT_EQ(blanks[0]->cdb[1], c.byte1);
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(device->Erasing());
    EXPECT_EQ(device->EraseProgress(), 0) << "0 once the erase has ended";
    // Progress: each failed poll counts two seconds of the expected duration.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_EQ(progress.back(), 100) << "the restore's TEST UNIT READY comes after the jump";
    const int beforeJump = progress[progress.size() - 2];
    // Ten failed polls of two seconds after one five-second refresh pass.
    EXPECT_EQ(beforeJump, static_cast<int>(std::lround(23.0 / c.expectedSeconds * 100)));
    // The drive is restored: track-at-once parameters for a CD, the drive's own (fastest)
    // read and write speeds, the tray loaded.
    const auto selects = ModeSelects();
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back()[8 + 2] & 0x0F, 0x01);
    const auto speeds = Commands(0xBB);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(GetBe16(&speeds.back()->cdb[2]), 0xFFFF);
    EXPECT_EQ(GetBe16(&speeds.back()->cdb[4]), 0xFFFF);
    EXPECT_EQ(Commands(0x1B).back()->cdb[4], 0x03);
  }
}

// A drive that gives its progress in the sense data of its busy polls: the figure is
// the drive's own from the first such poll on, whatever the medium's expected time.
TEST_F(Erase, ProgressIsTheDrivesOwnWhenItGivesOne) {
  struct {
    const char* name;
    uint8_t ascq;
    bool fromDrive;
  } cases[] = {
      {"blanking (04h/07h)", 0x07, true},
      {"formatting (04h/04h)", 0x04, true},
      {"becoming ready (04h/01h): no progress of an erase", 0x01, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    done.clear();
    progress.clear();
    erasing = false;
    busy = 0;
    busyAscq = c.ascq;
    senseProgress = [](int poll) { return static_cast<uint32_t>(poll) * 6000; };
    Script(0x000A, 10);
    bool sawDrive = false;
    auto scripted = hook;
    hook = [&, scripted](TSCSIRequest& r) {
      if (device->EraseProgressFromDrive()) sawDrive = true;
      return scripted(r);
    };
    ASSERT_TRUE(Run(0));
    EXPECT_EQ(done, std::vector<bool>{false});
    ASSERT_EQ(progress.size(), 12u) << "ten busy polls, then the ready one and the restore's";
    EXPECT_EQ(progress[0], 0);
    for (int poll = 1; poll <= 10; ++poll) {
      // The sample at a poll shows what the poll before it told.
      const int fromDrive = poll * 6000 * 100 / 65536;
      const int fromTime = static_cast<int>(std::lround((5.0 + 2 * (poll - 1)) / 4500 * 100));
      EXPECT_EQ(progress[static_cast<size_t>(poll)], c.fromDrive ? fromDrive : fromTime) << poll;
    }
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(sawDrive, c.fromDrive);
    EXPECT_FALSE(device->EraseProgressFromDrive()) << "no erase runs";
  }
}

// Sense data that carry a progress indication, and those that do not.
TEST(SenseProgress, ReadOnlyFromAnOperationInProgress) {
  auto sense = [](uint8_t code, uint8_t key, uint8_t asc, uint8_t ascq, uint8_t sksv,
                  uint16_t fraction) {
    std::vector<uint8_t> s(18, 0);
    s[0] = code;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    s[15] = sksv;
    PutBe16(&s[16], fraction);
    return s;
  };
  const struct {
    std::vector<uint8_t> sense;
    int percent;
  } cases[] = {
      {sense(0x70, 2, 0x04, 0x07, 0x80, 0), 0},
      {sense(0x70, 2, 0x04, 0x07, 0x80, 32768), 50},
      {sense(0x70, 2, 0x04, 0x04, 0x80, 65535), 99},
      {sense(0xF0, 2, 0x04, 0x04, 0x80, 16384), 25},  // the information field valid
      {sense(0x71, 2, 0x04, 0x07, 0x80, 6554), 10},   // deferred
      {sense(0x70, 2, 0x04, 0x07, 0x00, 32768), -1},  // SKSV clear
      {sense(0x70, 2, 0x04, 0x01, 0x80, 32768), -1},  // becoming ready
      {sense(0x70, 2, 0x04, 0x08, 0x80, 32768), -1},  // a long write
      {sense(0x70, 2, 0x3A, 0x01, 0x80, 32768), -1},  // no medium
      {sense(0x70, 6, 0x04, 0x07, 0x80, 32768), -1},  // not NOT READY
      {sense(0x72, 2, 0x04, 0x07, 0x80, 32768), -1},  // descriptor format
  };
  for (const auto& c : cases)
    EXPECT_EQ(TSCSIDevice::SenseProgress(c.sense.data(), c.sense.size()), c.percent)
        << int{c.sense[0]} << " " << int{c.sense[2]} << "/" << int{c.sense[12]} << "/"
        << int{c.sense[13]} << " " << int{c.sense[15]};
  EXPECT_EQ(TSCSIDevice::SenseProgress(sense(0x70, 2, 4, 7, 0x80, 1).data(), 17), -1);
}

TEST_F(Erase, RefusedBlankIsReportedBeforeStartEraseReturns) {
  Script(0x000A, 0);
  refuseBlank = true;
  EXPECT_FALSE(device->StartErase(1));
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_TRUE(onMainThread) << "on the caller's thread";
  EXPECT_FALSE(device->Erasing());
}

TEST_F(Erase, AnEraseTheDriveReportsAsFailedEndsWithError) {
  Script(0x000A, 3);
  failAsc = 0x51;  // ERASE FAILURE
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(done, std::vector<bool>{true});

  done.clear();
  erasing = false;
  busy = 0;
  Script(0x0014, 2);
  discStatusAfter = 2;  // the disc still reads complete
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(Erase, DvdPlusRwIsFormattedThenOverwrittenWithZeros) {
  Script(0x001A, 0);
  ASSERT_TRUE(Run(1));
  const auto formats = Commands(0x04);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0]->cdb[1], 0x11);
  EXPECT_EQ(formats[0]->outData, (std::vector<uint8_t>{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05,
                                                       0x40, 0x98, 0x00, 0x00, 0x00}));
  const auto writes = Commands(0x2A);
  ASSERT_EQ(writes.size(), 65u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(GetBe32(&writes[i]->cdb[2]), i * 32);
    EXPECT_EQ(GetBe16(&writes[i]->cdb[7]), 32);
  }
  // The background format ends with a compatible close, sent with the immediate bit.
  const auto closes = Commands(0x5B);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]->cdb[2], 2);
  EXPECT_EQ(closes[0]->cdb[1], 1);
  EXPECT_EQ(done, std::vector<bool>{false});
}

// A full DVD-RAM format takes the size READ FORMAT CAPACITIES offers (a 2.6 GB disc
// here), not a fixed one.
TEST_F(Erase, AFullDvdRamFormatTakesTheOfferedSize) {
  Script(0x0012, 0);
  auto scripted = hook;
  hook = [scripted](TSCSIRequest& r) {
    if (r.CDB[0] != 0x23) return scripted(r);
    std::memset(r.BufPointer, 0, r.BufLen);
    const uint8_t answer[] = {0,    0, 0,    16,   0x00, 0x12, 0x99, 0x90, 0x02, 0,
                              0x08, 0, 0x00, 0x12, 0x99, 0x90, 0x00, 0,    0x08, 0};
    std::memcpy(r.BufPointer, answer, sizeof answer);
    return true;
  };
  ASSERT_TRUE(Run(0));
  const auto formats = Commands(0x04);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0]->outData, (std::vector<uint8_t>{0x00, 0x82, 0x00, 0x08, 0x00, 0x12, 0x99,
                                                       0x90, 0x00, 0x00, 0x08, 0x00}));
}

TEST_F(Erase, QuickDvdRamWritesZeroBlocksWithoutFormatting) {
  Script(0x0012, 0);
  ASSERT_TRUE(Run(1));
  EXPECT_TRUE(Commands(0x04).empty());
  EXPECT_EQ(Commands(0x2A).size(), 11u + 65u);
  EXPECT_EQ(done, std::vector<bool>{false});
}

}  // namespace
}  // namespace melvaro::test
