// The burn sequences real recorders need, proven on virtual drives as strict as they
// are: what is refused before anything is written, how DVD-RW and DVD+RW are prepared
// without losing what they hold, how closes are waited for, and what each medium is
// sent before and after its data.
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audiocd/audio_cd_writer.h"
#include "platform/byte_order.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

class BurnSequence : public Burn {
 protected:
  // An ISO image of a folder, built by melvaro-cli.
  std::string BuildIso(const std::string& folder, const std::string& name) {
    const std::string image = sources + "/" + name;
    const std::string command = std::string(MELVARO_BIN_DIR) + "/melvaro-cli build-iso -o '" +
                                image + "' '" + folder + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return image;
  }
  // Jobs whose commands are recorded from their start: choosing the drive sends its own
  // (the write-type trials).
  std::string Job(int drive = kDvdDrive, const std::string& folder = "") {
    results.clear();
    burner->SelectDevice(burner->DeviceList().at(drive));
    recorder->Clear();
    Compile(folder);
    burner->LayoutImage(false);
    return Finish(burner->BurnCompilation());
  }
  std::string BurnImageOn(int drive, const std::string& image) {
    results.clear();
    burner->SelectDevice(burner->DeviceList().at(drive));
    recorder->Clear();
    return Finish(burner->BurnImage(image));
  }
  // The parameter data of the CDBs with operation code `op`, in order.
  std::vector<std::vector<uint8_t>> DataOf(uint8_t op) {
    std::vector<std::vector<uint8_t>> out;
    const auto cdbs = recorder->Cdbs();
    const auto data = recorder->Data();
    for (size_t i = 0; i < cdbs.size(); ++i)
      if (cdbs[i][0] == op) out.push_back(data[i]);
    return out;
  }
  std::vector<std::vector<uint8_t>> CdbsOf(uint8_t op) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& cdb : recorder->Cdbs())
      if (cdb[0] == op) out.push_back(cdb);
    return out;
  }
  bool Sent(const std::string& op) {
    const auto ops = Ops();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }
  // The disc's state as the drive reports it.
  int DiscStatus(int drive) {
    Select(drive);
    return device->DiscStatus();
  }
};

// A test write on a medium drives cannot simulate on would be a real write: it is
// refused before anything is sent, also to a drive that would ignore the bit.
TEST_F(BurnSequence, ATestWriteIsRefusedWhereTheMediumCannotSimulate) {
  struct {
    vrec::TMediumKind medium;
    const char* name;
  } media[] = {{vrec::TMediumKind::DvdPlusR, "DVD+R"},
               {vrec::TMediumKind::DvdPlusRDl, "DVD+R DL"},
               {vrec::TMediumKind::DvdPlusRw, "DVD+RW"},
               {vrec::TMediumKind::DvdRam, "DVD-RAM"},
               {vrec::TMediumKind::DvdRwRo, "DVD-RW"}};
  const std::string image = BuildIso(sources + "/Disc", "refused.iso");
  burner->TestWrite = true;
  for (const auto& m : media) {
    SCOPED_TRACE(m.name);
    Load(m.medium, kStrictDrive);
    const std::string expected = "A TEST WRITE IS NOT POSSIBLE ON " + std::string(m.name) +
                                 ": DRIVES WRITE THESE DISCS FOR REAL. NOTHING WAS WRITTEN";
    EXPECT_EQ(Job(kStrictDrive), expected);
    EXPECT_FALSE(Sent("2A")) << "nothing written";
    EXPECT_FALSE(Sent("55")) << "no write parameters";
    EXPECT_FALSE(Sent("04")) << "no format";
    EXPECT_EQ(BurnImageOn(kStrictDrive, image), expected);
    EXPECT_FALSE(Sent("2A")) << "nothing written";
    EXPECT_FALSE(Sent("55")) << "no write parameters";
    EXPECT_FALSE(Sent("04")) << "no format";
  }
  // Where the medium simulates, the test write runs and leaves the disc blank.
  for (auto medium :
       {vrec::TMediumKind::CdR, vrec::TMediumKind::DvdR, vrec::TMediumKind::DvdRwSeq}) {
    Load(medium, kStrictDrive);
    EXPECT_EQ(BurnCompilation(kStrictDrive), "");
    EXPECT_EQ(DiscStatus(kStrictDrive), 0) << "nothing recorded";
  }
}

// A DVD-RW that holds a session written sequentially is appended to incrementally: the
// burn never formats it (a quick format wipes it), and the earlier files stay.
TEST_F(BurnSequence, ADvdRwHoldingASessionIsAppendedNotFormatted) {
  Load(vrec::TMediumKind::DvdRwSeq);
  ASSERT_EQ(BurnImageOn(kDvdDrive, BuildIso(sources + "/Disc", "first.iso")), "");
  MakeFile("Second/later.txt", 5000);
  burner->Compilation().ImportSessionNumber = 255;
  ASSERT_EQ(Job(kDvdDrive, sources + "/Second"), "");
  burner->Compilation().ImportSessionNumber = 0;
  EXPECT_FALSE(Sent("04")) << "FORMAT UNIT";
  EXPECT_FALSE(Sent("A1")) << "BLANK";
  EXPECT_EQ(Closes(), (std::vector<std::string>{"5B.1", "5B.2"}));
  for (const auto& close : CdbsOf(0x5B)) EXPECT_EQ(close[1] & 1, 1) << "immediate";
  EXPECT_EQ(device->MediumKind(), kKindDvdRwSequential);
  EXPECT_EQ(device->SessionCount(), 2);
  // The last session holds both sessions' files, their data where they were written.
  const std::string both = sources + "/both";
  ASSERT_EQ(std::system(("cp -r '" + sources + "/Disc' '" + both + "' && cp '" + sources +
                         "/Second/later.txt' '" + both + "/'")
                            .c_str()),
            0);
  CheckDisc(burner->Compilation().StartBlock, both);
  // And the disc is closed when asked: no further session.
  MakeFile("Third/last.txt", 10);
  burner->FinalizeDisc = true;
  burner->Compilation().ImportSessionNumber = 255;
  ASSERT_EQ(BurnCompilation(kDvdDrive, sources + "/Third"), "");
  burner->FinalizeDisc = false;
  burner->Compilation().ImportSessionNumber = 0;
  EXPECT_EQ(DiscStatus(kDvdDrive), 2) << "complete";
}

// A DVD-RW blanked minimally takes disc-at-once only: one reserved track, which the drive
// closes with the disc; no incremental write parameters, no close commands.
TEST_F(BurnSequence, AMinimallyBlankedDvdRwIsWrittenDiscAtOnce) {
  Load(vrec::TMediumKind::DvdRwSeq);
  ASSERT_EQ(BurnCompilation(), "");
  ASSERT_TRUE(device->Blank(1));
  ASSERT_TRUE(device->WaitForOperation(3600000, 1000));
  messages.clear();
  ASSERT_EQ(Job(), "");
  EXPECT_TRUE(Closes().empty());
  EXPECT_TRUE(Sent("53")) << "RESERVE TRACK";
  const auto pages = DataOf(0x55);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front()[8 + 2] & 0x0F, 2) << "disc-at-once";
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      ">>> THE DVD-RW WAS BLANKED MINIMALLY AND TAKES ONLY DISC-AT-ONCE WRITING: "
                      "THIS SESSION CLOSES THE DISC"),
            messages.end());
  EXPECT_EQ(DiscStatus(kDvdDrive), 2);
  CheckDisc(0);
}

// Closes, flushes and formats are sent with the immediate bit and waited for by REQUEST
// SENSE and READ DISC INFORMATION, so a drive that answers TEST UNIT READY while it is
// still closing does not end the wait early; closes take their real (scaled) time.
TEST_F(BurnSequence, ClosesAreWaitedForOnADriveReadyToTestUnitReadyWhileClosing) {
  for (auto medium :
       {vrec::TMediumKind::CdR, vrec::TMediumKind::DvdR, vrec::TMediumKind::DvdRwSeq,
        vrec::TMediumKind::DvdPlusR, vrec::TMediumKind::DvdPlusRw, vrec::TMediumKind::DvdRwRo}) {
    SCOPED_TRACE(vrec::KindInfo(medium).display);
    Load(medium, kStrictDrive);
    ASSERT_EQ(Job(kStrictDrive), "");
    for (const auto& close : CdbsOf(0x5B)) EXPECT_EQ(close[1] & 1, 1) << "immediate";
    // A second session right after: the drive took the next command.
    MakeFile("Second/later.txt", 5000);
    burner->Compilation().ImportSessionNumber = 255;
    EXPECT_EQ(BurnCompilation(kStrictDrive, sources + "/Second"), "");
    burner->Compilation().ImportSessionNumber = 0;
    std::filesystem::remove_all(sources + "/Second");
  }
}

// Image burns on DVD end on a 16-block ECC unit: restricted-overwrite DVD-RW takes no
// other write.
TEST_F(BurnSequence, AnImageIsWrittenInWholeEccUnits) {
  std::string image = BuildIso(sources + "/Disc", "odd.iso");
  // Three blocks more than a multiple of 16.
  const auto size = std::filesystem::file_size(image);
  std::filesystem::resize_file(image, (size / 2048 / 16 * 16 + 19) * 2048);
  const uint32_t blocks = static_cast<uint32_t>(std::filesystem::file_size(image) / 2048);
  for (auto medium : {vrec::TMediumKind::DvdRwRo, vrec::TMediumKind::DvdR}) {
    SCOPED_TRACE(vrec::KindInfo(medium).display);
    Load(medium, kStrictDrive);
    ASSERT_EQ(BurnImageOn(kStrictDrive, image), "");
    uint32_t written = 0;
    for (const auto& write : CdbsOf(0x2A)) {
      EXPECT_EQ(GetBe32(&write[2]) % 16, 0u);
      EXPECT_EQ(GetBe16(&write[7]) % 16, 0u);
      written += GetBe16(&write[7]);
    }
    EXPECT_EQ(written, (blocks + 15) / 16 * 16);
    EXPECT_EQ(burner->BytesWritten(), int64_t{blocks} * 2048);
  }
}

// DVD+RW, DVD+R DL and DVD-RAM are sent no write parameters; a DVD+R whose drive
// refuses the page is written all the same; a CD without them is not.
TEST_F(BurnSequence, WriteParametersWhereTheMediumNeedsThem) {
  for (auto medium :
       {vrec::TMediumKind::DvdPlusRw, vrec::TMediumKind::DvdPlusRDl, vrec::TMediumKind::DvdRam}) {
    Load(medium);
    ASSERT_EQ(Job(), "");
    EXPECT_FALSE(Sent("55")) << vrec::KindInfo(medium).display;
    CheckDisc(0);
  }
  Load(vrec::TMediumKind::DvdPlusR);
  SetFaults("refuse-write-parameters");
  messages.clear();
  ASSERT_EQ(BurnCompilation(), "");
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.rfind("<<< MODE SELECT [", 0) == 0; }),
            messages.end());
  CheckDisc(0);
  Load(vrec::TMediumKind::CdR);
  SetFaults("refuse-write-parameters");
  const std::string error = BurnCompilation();
  EXPECT_EQ(error.rfind("WRITER ERROR [", 0), 0u) << error;
}

// DVD+RW: formatted in the background when it is not, the format restarted where it
// stopped, neither when it is complete; a running format ends with a compatible close.
TEST_F(BurnSequence, ADvdPlusRwIsFormattedInTheBackgroundAsItNeeds) {
  auto formatLists = [&] { return DataOf(0x04); };
  Load(vrec::TMediumKind::DvdPlusRw);
  ASSERT_EQ(Job(), "");
  ASSERT_EQ(formatLists().size(), 1u);
  EXPECT_EQ(formatLists()[0][8] >> 2, 0x26);
  EXPECT_EQ(formatLists()[0][11] & 1, 0) << "a new format";
  EXPECT_EQ(Closes(), std::vector<std::string>{"5B.2"});
  CheckDisc(0);

  // The format stops when the disc is taken out while it runs.
  Load(vrec::TMediumKind::DvdPlusRw);
  const std::vector<uint8_t> start = {0, 0x82, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0x98, 0, 0, 0};
  ASSERT_TRUE(device->FormatUnit(0x11, start.data(), 12));
  ASSERT_TRUE(device->EjectMedium(true));
  ASSERT_TRUE(device->EjectMedium(false));
  device->WaitForReady(10000, 100);
  ASSERT_TRUE(device->RefreshDiscInformation());
  ASSERT_EQ(device->DiscInformation()[7] & 3, 1) << "stopped";
  ASSERT_EQ(Job(), "");
  ASSERT_EQ(formatLists().size(), 1u);
  EXPECT_EQ(formatLists()[0][11] & 1, 1) << "restarted";
  CheckDisc(0);
}

// A DVD+RW whose background format is complete is neither formatted again nor closed.
TEST_F(BurnSequence, ADvdPlusRwFormattedWholeIsWrittenAsItIs) {
  Load(vrec::TMediumKind::DvdPlusRw);
  const std::vector<uint8_t> start = {0, 0x82, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0x98, 0, 0, 0};
  ASSERT_TRUE(device->FormatUnit(0x11, start.data(), 12));
  // The format completes 1.2 s (scaled) after it starts.
  for (int i = 0; i < 100 && (device->DiscInformation()[7] & 3) != 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device->RefreshDiscInformation();
  }
  ASSERT_EQ(device->DiscInformation()[7] & 3, 3) << "complete";
  ASSERT_EQ(Job(), "");
  EXPECT_FALSE(Sent("04"));
  EXPECT_TRUE(Closes().empty());
  CheckDisc(0);
}

// A restricted-overwrite DVD-RW formatted quickly in part grows its formatted area (13h,
// offered by the drive) when a session ends past it, and the session is closed then.
TEST_F(BurnSequence, ARestrictedOverwriteDvdRwGrowsItsFormattedArea) {
  Load(vrec::TMediumKind::DvdRwSeq);
  // A quick format of 1 600 blocks: the first session fits, the second does not.
  std::vector<uint8_t> quick = {0, 0x82, 0, 8, 0, 0, 0x06, 0x40, 0x15 << 2, 0, 0, 16};
  ASSERT_TRUE(device->FormatUnit(0x11, quick.data(), 12));
  ASSERT_TRUE(device->WaitForOperation(3600000, 1000));
  ASSERT_EQ(device->MediumKind(), kKindDvdRwRestricted);
  std::filesystem::remove(sources + "/Disc/big.bin");
  ASSERT_EQ(Job(), "");
  EXPECT_FALSE(Sent("04")) << "the session fits the formatted area";
  MakeFile("Second/large.bin", 4 << 20);
  burner->Compilation().ImportSessionNumber = 255;
  ASSERT_EQ(Job(kDvdDrive, sources + "/Second"), "");
  burner->Compilation().ImportSessionNumber = 0;
  const auto formats = DataOf(0x04);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0][8] >> 2, 0x13) << "quick grow";
  EXPECT_EQ(Closes(), std::vector<std::string>{"5B.2"});
  const std::string both = sources + "/both";
  ASSERT_EQ(std::system(("cp -r '" + sources + "/Disc' '" + both + "' && cp '" + sources +
                         "/Second/large.bin' '" + both + "/'")
                            .c_str()),
            0);
  CheckDisc(0, both);
}

// A double-layer DVD+R closed with its one session gets its layer break in the middle of
// the data when they do not fit the first layer (a small disc stands in for a large one).
TEST_F(BurnSequence, ADoubleLayerDiscClosedAtOnceIsSplitInTheMiddleOfItsData) {
  vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
  std::string error;
  store.Refresh(&error);
  vrec::TMedium small = vrec::TMedium::Blank(vrec::TMediumKind::DvdPlusRDl);
  small.capacity = 2048;  // the first layer holds 1 024 blocks
  ASSERT_TRUE(store.InsertMedium(small, "", &error)) << error;
  MakeFile("Disc/more.bin", 3 << 19);
  burner->FinalizeDisc = true;
  ASSERT_EQ(Job(), "");
  burner->FinalizeDisc = false;
  const uint32_t blocks = static_cast<uint32_t>(burner->Compilation().ImageBlocks());
  ASSERT_GT(blocks, 1024u);
  const auto sends = CdbsOf(0xBF);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0][7], 0x20) << "layer boundary";
  const auto list = DataOf(0xBF).front();
  const uint32_t written = (blocks + 31) / 32 * 32;
  EXPECT_EQ(GetBe32(&list[8]), (written / 16 + 1) / 2 * 16);
  // Before the first write.
  const auto ops = Ops();
  EXPECT_LT(std::find(ops.begin(), ops.end(), "BF"), std::find(ops.begin(), ops.end(), "2A"));
  EXPECT_EQ(Closes(), (std::vector<std::string>{"5B.1", "5B.5"}));
  CheckDisc(0);
}

// DVD-R: the speed chosen, not a fixed 1x; the drive's own speeds again at the end.
TEST_F(BurnSequence, ADvdRIsWrittenAtTheChosenSpeedAndTheDrivesSpeedsRestored) {
  Load(vrec::TMediumKind::DvdR);
  burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
  burner->SetWriteSpeed(5540);
  ASSERT_EQ(Job(), "");
  const auto streaming = DataOf(0xB6);
  ASSERT_GE(streaming.size(), 2u);
  EXPECT_EQ(GetBe32(&streaming.front()[20]), static_cast<uint32_t>(5540 / 1385.0 * 1440.25));
  for (size_t i = 0; i + 1 < streaming.size(); ++i)
    EXPECT_NE(GetBe32(&streaming[i][20]), 0x58Au) << "no fixed 1x descriptor";
  EXPECT_EQ(streaming.back()[0] & 0x04, 0x04) << "restore drive defaults";
  const auto speeds = CdbsOf(0xBB);
  ASSERT_FALSE(speeds.empty());
  EXPECT_EQ(GetBe16(&speeds.back()[2]), 0xFFFF);
  EXPECT_EQ(GetBe16(&speeds.back()[4]), 0xFFFF);
  burner->SetWriteSpeed(0);
}

// DVD+R and DVD+R DL close track, then session, or finalize with function 5, which
// double-layer drives take; a DL disc whose data fit the first layer gets no layer break.
TEST_F(BurnSequence, DvdPlusRClosesAndFinalizes) {
  for (auto medium : {vrec::TMediumKind::DvdPlusR, vrec::TMediumKind::DvdPlusRDl}) {
    SCOPED_TRACE(vrec::KindInfo(medium).display);
    Load(medium, kStrictDrive);
    ASSERT_EQ(Job(kStrictDrive), "");
    EXPECT_EQ(Closes(), (std::vector<std::string>{"5B.1", "5B.2"}));
    MakeFile("Second/later.txt", 5000);
    burner->FinalizeDisc = true;
    burner->Compilation().ImportSessionNumber = 255;
    ASSERT_EQ(Job(kStrictDrive, sources + "/Second"), "");
    burner->FinalizeDisc = false;
    burner->Compilation().ImportSessionNumber = 0;
    std::filesystem::remove_all(sources + "/Second");
    EXPECT_EQ(Closes(), (std::vector<std::string>{"5B.1", "5B.5"}));
    EXPECT_EQ(DiscStatus(kStrictDrive), 2);
    EXPECT_FALSE(Sent("BF") && !DataOf(0xBF).empty() && CdbsOf(0xBF).back()[7] == 0x20)
        << "no layer break for data that fit the first layer";
  }
}

// The next writable address comes from the last track of the last session: a CD whose
// first session holds two audio tracks takes a data session after them.
TEST_F(BurnSequence, ADataSessionFollowsASessionOfSeveralTracks) {
  Load(vrec::TMediumKind::CdR);
  {
    audiocd::TAudioCdWriter writer(*device);
    writer.CloseDisc = false;
    const std::string wav = sources + "/tone.wav";
    std::vector<uint8_t> wave(44 + 400 * 2352, 0);
    std::memcpy(&wave[0], "RIFF", 4);
    PutLe32(&wave[4], static_cast<uint32_t>(wave.size() - 8));
    std::memcpy(&wave[8], "WAVEfmt ", 8);
    PutLe32(&wave[16], 16);
    PutLe16(&wave[20], 1);
    PutLe16(&wave[22], 2);
    PutLe32(&wave[24], 44100);
    PutLe32(&wave[28], 44100 * 4);
    PutLe16(&wave[32], 4);
    PutLe16(&wave[34], 16);
    std::memcpy(&wave[36], "data", 4);
    PutLe32(&wave[40], 400 * 2352);
    std::ofstream(wav, std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()),
               static_cast<std::streamsize>(wave.size()));
    ASSERT_TRUE(writer.AddAudioTrack(wav, 0));
    ASSERT_TRUE(writer.AddAudioTrack(wav, 1));
    bool ended = false, completed = false;
    writer.OnWritingComplete = [&](audiocd::TAudioCdWriter*) { ended = completed = true; };
    writer.OnWritingCancelled = [&](audiocd::TAudioCdWriter*) { ended = true; };
    ASSERT_TRUE(writer.StartWriting());
    writer.Wait();
    ASSERT_TRUE(ended && completed);
  }
  ASSERT_EQ(device->SessionCount(), 1);
  ASSERT_EQ(BurnCompilation(), "");
  EXPECT_EQ(burner->Compilation().StartBlock, 400u + 150 + 400 + vrec::kCdFirstSessionGap);
  // xorriso takes a disc whose first blocks are audio for a blank one: isoinfo reads the
  // session from the disc's blocks.
  const std::string image = sources + "/mixed.iso";
  const std::string dump = "MELVARO_VREC='" + TVrecFolderEnvironment::folder + "' " +
                           MELVARO_BIN_DIR "/melvaro-vrec dump --drive 0 -o '" + image +
                           "' >/dev/null";
  ASSERT_EQ(std::system(dump.c_str()), 0);
  const std::string read =
      "isoinfo -i '" + image + "' -T " + std::to_string(burner->Compilation().StartBlock) +
      " -J -x '/Disc/Folder/data.bin;1' | cmp - '" + sources + "/Disc/Folder/data.bin'";
  EXPECT_EQ(std::system(read.c_str()), 0) << read;
}

// Media the engine does not know are named and refused, never written as a CD.
TEST_F(BurnSequence, MediaOfUnknownProfilesAreNamedAndRefused) {
  for (const auto& [name, display] :
       {std::pair{"dvd-r-dl", "DVD-R DL"}, std::pair{"dvd+rw-dl", "DVD+RW DL"}}) {
    const auto medium = vrec::KindByName(name);
    ASSERT_TRUE(medium) << name;
    Load(*medium);
    EXPECT_EQ(device->MediumKind(), kKindUnknown);
    EXPECT_EQ(Job(), "THE " + std::string(display) +
                         " IN THE DRIVE CANNOT BE WRITTEN BY THIS PROGRAM: NOTHING WAS "
                         "WRITTEN");
    EXPECT_FALSE(Sent("2A"));
  }
}

}  // namespace
}  // namespace melvaro::test
