// The library back end through dlopen: the virtual recorder's plug-in with completion
// on the request's eventfd, and plug-ins that never complete or lack an export.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "drive/scsi_device.h"
#include "drive_store.h"
#include "support/fakes.h"
#include "support/vrec_drive.h"

namespace melvaro::test {
namespace {

// The directories come from build-time macros. The virtual recorder's plug-in is taken from the
// binary directory, and the two faulty plug-ins from the test plug-in directory.
const std::string kBin = MELVARO_BIN_DIR;
const std::string kVrecPlugin = kBin + "/libwnaspi32.so";
const std::string kNeverCompletes = MELVARO_TEST_PLUGIN_DIR "/libnever_completes.so";
const std::string kWithoutSend = MELVARO_TEST_PLUGIN_DIR "/libwithout_send.so";

using TVrecFolder = TVrecFolderEnvironment;
// The environment is registered during static initialization, so gtest sets it up before any test
// runs. LoadMedium uses its folder.
const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new TVrecFolder);

// Real waits, recording whether each one ended because the event was signalled.
class TRecordingClock final : public TClock {
 public:
  uint64_t NowMs() override { return SystemClock().NowMs(); }
  void SleepMs(unsigned ms) override { SystemClock().SleepMs(ms); }
  // Every wait is counted, and those that end without the event being signalled are counted again
  // in timedOut.
  bool WaitForEvent(TEvent& event, int timeoutMs) override {
    const bool signalled = event.WaitFor(timeoutMs);
    ++waits;
    if (!signalled) ++timedOut;
    return signalled;
  }
  int waits = 0;
  int timedOut = 0;
};

void LoadMedium(int drive, vrec::TMediumKind kind) {
  vrec::TDriveStore store(TVrecFolder::folder, drive);
  std::string error;
  store.Refresh(&error);
  // An ASSERT here returns only from LoadMedium, not from the calling test, so the caller
  // continues after a failed insert.
  ASSERT_TRUE(store.InsertMedium(vrec::TMedium::Blank(kind), "", &error)) << error;
}

// Lists the drives, writes a CD-R session and reads it back through the plug-in.
void WriteAndReadBack(TRecordingClock& clock) {
  // The fake kernel has no drives, so every command goes through the plug-in.
  TTransport transport(std::make_unique<TFakeKernel>());
  TSCSIDevice device(transport, clock);
  device.CompletionSpins = 0;  // every pending command waits on its eventfd
  ASSERT_TRUE(device.InitializeASPI(false, kVrecPlugin));
  EXPECT_EQ(transport.TransportName(), "WNASPI32.DLL");
  EXPECT_EQ(device.HostAdapterCount(), 1);
  // Each entry reads "host adapter:target:lun,drive letter: inquiry name". Target 0 is letter V.
  ASSERT_EQ(device.DeviceList(),
            (std::vector<std::string>{
                "0:0:0,V: MELVARO VIRTUAL DVD-RW  1.00", "0:1:0,W: MELVARO VIRTUAL CD-RW   1.00",
                "0:2:0,X: MELVARO VIRTUAL BD-RE   1.00", "0:3:0,Y: MELVARO VIRTUAL STRICT  1.00",
                "0:4:0,Z: MELVARO VIRTUAL PREGAP  1.00"}));

  LoadMedium(0, vrec::TMediumKind::CdR);
  device.SetCurrentAddress(0, 0, 0);
  EXPECT_EQ(device.DriveLetter(), 'V');
  ASSERT_TRUE(device.TestUnitReady(5000)) << device.LastErrorText();
  ASSERT_TRUE(device.InquiryDevice());
  EXPECT_EQ(std::string(device.InquiryData().begin() + 16, device.InquiryData().begin() + 32),
            "VIRTUAL DVD-RW  ");

  uint8_t list[60] = {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x32, 0x01, 0xC4, 0x08};
  ASSERT_TRUE(device.ModeSelect(list, sizeof list)) << device.LastErrorText();
  // A CD track of the 300 blocks drives close at the least.
  std::vector<uint8_t> data(300 * 2048);
  // The pattern depends on both the byte offset and the block number, so a block read back at the
  // wrong address does not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 2048);
  for (uint32_t at = 0; at < 300; at += 30)
    ASSERT_TRUE(device.WriteSectors(at, 30, 0x50, 30 * 2048, &data[size_t{at} * 2048]))
        << device.LastErrorText();
  // The cache is flushed and the session closed before reading back the 300 blocks written in ten
  // runs of 30.
  ASSERT_TRUE(device.SynchronizeCache(120000, false));
  ASSERT_TRUE(device.CloseSessionCommand(false, false, false)) << device.LastErrorText();

  std::vector<uint8_t> back(data.size(), 0xEE);
  for (uint32_t at = 0; at < 300; at += 30)
    ASSERT_TRUE(device.ReadSectors(at, 30, 30 * 2048, &back[size_t{at} * 2048]));
  EXPECT_EQ(back, data);
  // A failure comes back with its sense data.
  EXPECT_FALSE(device.ReadSectors(900, 1, 2048, back.data()));
  EXPECT_EQ(device.LastSense()[2] & 0x0F, 0x05);
  EXPECT_EQ(device.LastSense()[12], 0x21);
  EXPECT_FALSE(device.LastErrorText().empty());
}

TEST(LibraryBackend, CompletesCommandsOnTheCallersThread) {
  TRecordingClock clock;
  WriteAndReadBack(clock);
  EXPECT_EQ(clock.waits, 0) << "every command's status was final when it was sent";
}

TEST(LibraryBackend, CompletesQueuedCommandsThroughTheirEventfd) {
  // The variable stays set for the rest of the process.
  setenv("MELVARO_VREC_ASYNC", "1", 1);  // read when the plug-in starts
  TRecordingClock clock;
  WriteAndReadBack(clock);
  EXPECT_GT(clock.waits, 0) << "commands were still running when sent";
  EXPECT_EQ(clock.timedOut, 0) << "every command completed through its eventfd";
}

// Two threads send at once: one record runs on its sender's thread while the other is
// queued for the plug-in's worker, and every record still runs once and in order.
TEST(LibraryBackend, RecordsFromTwoThreadsRunOneAtATime) {
  LoadMedium(0, vrec::TMediumKind::CdR);
  LoadMedium(1, vrec::TMediumKind::CdR);
  TTransport transport(std::make_unique<TFakeKernel>());
  ASSERT_TRUE(transport.Initialize(false, kVrecPlugin));
  // The two devices share one transport but use different targets. Each writes and then reads back
  // one block at a time, and stops at its first mismatch or failure.
  auto run = [&](uint8_t target, uint8_t fill, bool& ok) {
    TSCSIDevice device(transport, SystemClock());
    device.SetCurrentAddress(0, target, 0);
    uint8_t list[60] = {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x32, 0x01, 0xC4, 0x08};
    ok = device.ModeSelect(list, sizeof list);
    std::vector<uint8_t> data(2048, fill), back(2048);
    for (uint32_t block = 0; ok && block < 300; ++block) {
      ok = device.WriteSectors(block, 1, 0x50, 2048, data.data()) &&
           device.ReadSectors(block, 1, 2048, back.data()) && back == data;
    }
  };
  bool first = false, second = false;
  std::thread other([&] { run(1, 0x11, second); });
  run(0, 0x22, first);
  // The flags are written by their own threads. They are read only after the join.
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

TEST(LibraryBackend, PreferencesChooseBetweenPassThroughAndPlugin) {
  {  // no kernel drives: the pass-through layer finds nothing and the plug-in is used
    TTransport transport(std::make_unique<TFakeKernel>());
    // With pass-through preferred, a kernel with no drives still falls back to the plug-in.
    ASSERT_TRUE(transport.Initialize(true, kVrecPlugin));
    EXPECT_EQ(transport.TransportName(), "WNASPI32.DLL");
  }
  auto kernelWithDrive = [] {
    auto kernel = std::make_unique<TFakeKernel>();
    kernel->nodes[0].inquiry = InquiryAnswer("KERNEL", "DRIVE", "1.0");
    return kernel;
  };
  {
    TTransport transport(kernelWithDrive());
    ASSERT_TRUE(transport.Initialize(true, kVrecPlugin));
    // A kernel node that answers INQUIRY makes the preferred pass-through layer win. Without the
    // preference, the plug-in is used anyway.
    EXPECT_EQ(transport.TransportName(), "QXASPI32");
  }
  {
    TTransport transport(kernelWithDrive());
    ASSERT_TRUE(transport.Initialize(false, kVrecPlugin));
    EXPECT_EQ(transport.TransportName(), "WNASPI32.DLL");
  }
}

TEST(LibraryBackend, APluginWithoutSendIsRefused) {
  TTransport transport(std::make_unique<TFakeKernel>());
  // A plug-in lacking the send export makes Initialize throw and leaves the transport
  // uninitialized. InitializeASPI reports the same case by returning false instead.
  EXPECT_THROW(transport.Initialize(false, kWithoutSend), EAssertionFailed);
  EXPECT_FALSE(transport.ASPIInitialized());
  TFakeClock clock;
  TSCSIDevice device(transport, clock);
  EXPECT_FALSE(device.InitializeASPI(false, kWithoutSend));
}

TEST(LibraryBackend, ACommandThatNeverCompletesIsAbortedAndReportedAsTimeout) {
  TTransport transport(std::make_unique<TFakeKernel>());
  TFakeClock clock;
  TSCSIDevice device(transport, clock);
  ASSERT_TRUE(device.InitializeASPI(false, kNeverCompletes));
  // RTLD_NOLOAD only returns a handle to the plug-in InitializeASPI already loaded. The dlclose at
  // the end drops this extra reference.
  void* plugin = dlopen(kNeverCompletes.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(plugin, nullptr);
  auto aborts = reinterpret_cast<int (*)()>(dlsym(plugin, "TestPluginAborts"));
  ASSERT_NE(aborts, nullptr);

  device.SetCurrentAddress(0, 0, 0);
  const int before = aborts();
  // The waits are cleared so that only this command's waits are recorded.
  clock.waits.clear();
  EXPECT_FALSE(device.TestUnitReady(5000));
  // Although TestUnitReady is given 5000 ms, the single wait lasts 10000 ms. The plug-in then sees
  // exactly one abort, and the error text is "COMMAND TIMEOUT".
  EXPECT_EQ(clock.waits, std::vector<int>{10000}) << "at least ten seconds";
  EXPECT_EQ(aborts(), before + 1);
  EXPECT_EQ(device.LastErrorText(), "COMMAND TIMEOUT");
  dlclose(plugin);
}

}  // namespace
}  // namespace melvaro::test
