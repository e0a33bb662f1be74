// The strict answers through the drive plug-in as the engine's library back end meets
// them: libwnaspi32.so loaded with dlopen, execute records sent to it, the status and
// sense data in the record.
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drive/aspi_abi.h"
#include "drive_store.h"
#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

// The plug-in reads its folder once per process: one folder for these tests, removed
// when the program ends, with one drive whose operations take 0.0002 of a real drive's
// time.
struct TPluginFolder {
  TPluginFolder() : path(MakeTempFolder()) {
    TDriveConfig drive;
    drive.timeScale = 0.0002;
    std::ofstream(path + "/drives.ini") << FormatDrivesIni({drive});
    setenv("MELVARO_VREC", path.c_str(), 1);
  }
  ~TPluginFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

class Plugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const TPluginFolder folder;
    folder_ = folder.path;
    void* plugin = dlopen(MELVARO_BIN_DIR "/libwnaspi32.so", RTLD_NOW);
    ASSERT_NE(plugin, nullptr) << dlerror();
    send_ = reinterpret_cast<TSendASPI32Command>(dlsym(plugin, "SendASPI32Command"));
    ASSERT_NE(send_, nullptr);
  }

  void Load(TMediumKind kind) {
    TDriveStore store(folder_, 0);
    std::string error;
    store.Refresh(&error);
    ASSERT_TRUE(store.InsertMedium(TMedium::Blank(kind), "", &error)) << error;
  }
  // Sends one execute record to target 0 and waits for its status: "good" or the sense
  // key, code and qualifier of a CHECK CONDITION.
  std::string Send(const TBytes& cdb, TDataDirection direction = TDataDirection::None,
                   TBytes data = {}) {
    TSCSIRequest r{};
    r.Command = kScExecScsiCmd;
    r.Flags = direction == TDataDirection::In    ? kSrbDirIn
              : direction == TDataDirection::Out ? kSrbDirOut
                                                 : 0;
    r.BufLen = static_cast<uint32_t>(data.size());
    r.BufPointer = data.empty() ? nullptr : data.data();
    r.SenseLen = kSenseLen;
    r.CDBLen = static_cast<uint8_t>(cdb.size());
    std::memcpy(r.CDB, cdb.data(), cdb.size());
    send_(&r);
    while (LoadRequestStatus(&r) == kSsPending)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (LoadRequestStatus(&r) == kSsComp) return "good";
    if (r.TargStat != kStatusCheckCondition) return "status " + std::to_string(r.TargStat);
    TCommandResult result;
    result.status = r.TargStat;
    std::memcpy(result.sense.data(), r.SenseArea, result.sense.size());
    lastSense_ = result.sense;
    return Answer(result);
  }

  static inline std::string folder_;
  static inline TSendASPI32Command send_ = nullptr;
  std::array<uint8_t, 18> lastSense_{};
};

TEST_F(Plugin, ARefusedModeSelectReachesTheCallerWithItsSense) {
  Load(TMediumKind::CdR);
  TBytes list(60, 0);
  list[8] = 0x05, list[9] = 0x32, list[10] = 0x01, list[11] = 0xC4, list[12] = 0x08;
  EXPECT_EQ(Send({0x55, 0x11, 0, 0, 0, 0, 0, 0, 60, 0}, TDataDirection::Out, list), "5/24/00")
      << "saving pages";
  EXPECT_EQ(lastSense_[15], 0xC8) << "field pointer: byte 1, bit 0";
  EXPECT_EQ(lastSense_[17], 1);
  list[8] = 0x85;
  EXPECT_EQ(Send({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, TDataDirection::Out, list), "5/26/00")
      << "PS set";
  list[8] = 0x05;
  EXPECT_EQ(Send({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, TDataDirection::Out, list), "good");
}

TEST_F(Plugin, AnImmediateCloseKeepsTheDriveBusyForItsScaledDuration) {
  Load(TMediumKind::DvdR);
  TBytes list(60, 0);
  list[8] = 0x05, list[9] = 0x32, list[10] = 0x00, list[11] = 0x05, list[12] = 0x08;
  ASSERT_EQ(Send({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, TDataDirection::Out, list), "good");
  ASSERT_EQ(Send({0x2A, 0, 0, 0, 0, 0, 0, 0, 16, 0}, TDataDirection::Out, TBytes(16 * 2048, 1)),
            "good");
  EXPECT_EQ(Send({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}), "5/72/03") << "the track is open";
  ASSERT_EQ(Send({0x5B, 0, 0x01, 0, 0, 1, 0, 0, 0, 0}), "good");
  // Closing the disc takes 90 s on a real drive: 18 ms here.
  ASSERT_EQ(Send({0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0}), "good");
  EXPECT_EQ(Send({0x00, 0, 0, 0, 0, 0}), "2/04/07");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Send({0x00, 0, 0, 0, 0, 0}), "good");
}

}  // namespace
}  // namespace melvaro::vrec::test
