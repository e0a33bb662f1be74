// melvaro-vrec as a user runs it: its commands, their output and their errors.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

// What a run of melvaro-vrec gave: its exit code and everything it wrote to stdout and stderr.
struct TRun {
  int exitCode;
  std::string output;
};

class Tool : public TVrecTest {
 protected:
  // Runs melvaro-vrec with MELVARO_VREC pointing at the test folder, with stderr merged into the
  // captured output. The exit code is -1 when the pipe cannot be opened or the process does not
  // exit normally.
  TRun Vrec(const std::string& args) {
    const std::string command =
        "MELVARO_VREC='" + folder + "' " MELVARO_BIN_DIR "/melvaro-vrec " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    TRun run{-1, ""};
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // Returns the whole file as bytes, or an empty string when it cannot be opened.
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Tool, InitWritesTheDefaultDrivesOnceAndEmptyDrives) {
  TRun r = Vrec("init");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("0: MELVARO VIRTUAL DVD-RW 1.00, medium none"), std::string::npos);
  EXPECT_NE(r.output.find("1: MELVARO VIRTUAL CD-RW 1.00, medium none"), std::string::npos);
  EXPECT_NE(r.output.find("2: MELVARO VIRTUAL BD-RE 1.00, medium none"), std::string::npos);
  std::string error;
  auto drives = ParseDrivesIni(ReadFile(folder + "/drives.ini"), &error);
  ASSERT_TRUE(drives) << error;
  ASSERT_EQ(drives->size(), 3u);
  EXPECT_EQ(FormatDrivesIni(*drives), FormatDrivesIni(DefaultDrives())) << "round trip";
  // Each drive's state file starts with the tray closed.
  EXPECT_EQ(ReadFile(folder + "/drive1.state"), "tray closed\n");

  // A drives.ini already in the folder is not overwritten by init, so the edited product name
  // shows up.
  std::ofstream(folder + "/drives.ini") << "[drive]\nproduct=ONLY ONE\n";
  r = Vrec("init");
  EXPECT_NE(r.output.find("0: MELVARO ONLY ONE 1.00"), std::string::npos) << "kept as edited";
  std::ofstream(folder + "/drives.ini") << "[drive]\nspeed=fast\n";
  r = Vrec("drives");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("drives.ini line 2"), std::string::npos) << r.output;
}

TEST_F(Tool, RealisticTimingIsAChoiceOfInit) {
  ASSERT_EQ(Vrec("init --realistic").exitCode, 0);
  const std::string ini = ReadFile(folder + "/drives.ini");
  EXPECT_NE(ini.find("throughput=drive"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ready-delay-ms=3000"), std::string::npos);
  EXPECT_NE(ini.find("time-scale=1\n"), std::string::npos) << "real durations";
  // init keeps an existing drives.ini, so the file is removed to make init write the defaults.
  std::filesystem::remove(folder + "/drives.ini");
  ASSERT_EQ(Vrec("init").exitCode, 0);
  EXPECT_NE(ReadFile(folder + "/drives.ini").find("throughput=unlimited"), std::string::npos);
  EXPECT_NE(ReadFile(folder + "/drives.ini").find("time-scale=0.001\n"), std::string::npos);
}

TEST_F(Tool, LoadStatusEjectAndTheirErrors) {
  // A file whose length is not a whole number of blocks, for the image checks below.
  std::ofstream(folder + "/odd.iso") << "not blocks";
  struct {
    std::string args;
    int exitCode;
    const char* says;
  } cases[] = {
      {"load --drive 0 --medium dvd+rw", 0, "loaded DVD+RW"},
      {"status --drive 0", 0, "disc: empty, last session empty, unformatted"},
      {"status --drive 0", 0, "background format: not started"},
      {"load --drive 0 --medium cd-x", 1, "unknown medium cd-x"},
      {"load --drive 0 --medium cd-rom", 1, "cd-rom needs an image"},
      {"load --drive 0 --medium cd-r:" + folder + "/odd.iso", 1, "cd-r takes no image"},
      {"load --drive 0 --medium dvd-rom:" + folder + "/odd.iso", 1, "not a whole number"},
      {"load --drive 0 --medium dvd-rom:" + folder + "/none.iso", 1, "cannot open"},
      {"load --drive 3 --medium cd-r", 1, "no drive 3 (drives 0 to 2)"},
      {"load --medium cd-r", 1, "--drive N is needed"},
      {"status --drive 0", 0, "medium: dvd+rw (DVD+RW)"},
      {"load --drive 0 --medium dvd-r-dl", 0, "loaded DVD-R DL"},
      {"load --drive 0 --medium dvd+rw-dl", 0, "loaded DVD+RW DL"},
      {"status --drive 0", 0, "tray: closed\nmedium: dvd+rw-dl"},
      {"eject --drive 0", 0, "ejected"},
      {"status --drive 0", 0, "medium: none"},
      {"status --drive 0", 0, "tray: closed\nmedium: none"},
      {"eject --drive 0 --open", 0, "ejected, tray open"},
      {"status --drive 0", 0, "tray: open\nmedium: none"},
      {"load --drive 0 --medium cd-r", 0, "loaded CD-R"},
      {"status --drive 0", 0, "tray: closed\nmedium: cd-r"},
      {"eject --drive 0", 0, "ejected"},
      {"dump --drive 0 -o " + folder + "/out.iso", 1, "no medium in the drive"},
      {"spin --drive 0", 1, "unknown command spin"},
  };
  // The rows run in order against one drive, so each row sees what the rows before it left. After
  // the failed loads, status still shows the dvd+rw loaded in the first row.
  for (const auto& c : cases) {
    const TRun r = Vrec(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  // The dump that failed for lack of a medium leaves no output file.
  EXPECT_FALSE(std::ifstream(folder + "/out.iso")) << "no dump file was left";
}

TEST_F(Tool, StatusShowsFormattingBlankingAndTheLayerBoundary) {
  struct {
    TMediumKind kind;
    const char* says;
  } cases[] = {
      {TMediumKind::DvdPlusRw, "background format: running, "},
      {TMediumKind::DvdRwRo, "formatted size: 1008 of 2295104 blocks"},
      {TMediumKind::DvdRwSeq, "minimally blanked: disc-at-once recording only"},
      {TMediumKind::DvdPlusRDl, "layer 0: 1000000 blocks, set by the host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KindInfo(c.kind).name);
    // The background format takes its full twenty minutes; the rest at once.
    TDriveConfig config;
    // With a time scale of 1, the DVD+RW background format takes its full twenty minutes and is
    // still running when the tool looks.
    config.timeScale = 1;
    operationMs.reset();
    // Every other kind gets an operationMs of 0, so its format or blank is done before the tool
    // looks.
    if (c.kind != TMediumKind::DvdPlusRw) operationMs = 0;
    Make(c.kind, config);
    if (c.kind == TMediumKind::DvdPlusRw) {
      ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, true)), "good");
    }
    if (c.kind == TMediumKind::DvdRwRo) {
      ASSERT_EQ(Answer(Format(0x15, 1000, false)), "good");
    }
    if (c.kind == TMediumKind::DvdRwSeq) {
      ASSERT_EQ(Answer(BlankDisc(1)), "good");
    }
    if (c.kind == TMediumKind::DvdPlusRDl) {
      // SEND DVD STRUCTURE with format 0x20 and a 12-byte list. Byte 1 gives the data length (10),
      // and bytes 8 to 11 give the layer 0 size, 1000000.
      TBytes list(12, 0);
      list[1] = 10;
      PutBe32(&list[8], 1000000);
      ASSERT_EQ(Answer(Out({0xBF, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, list)), "good");
    }
    // The unit is released before the tool reads the same drive.
    unit.reset();
    const TRun r = Vrec("status --drive 0");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  Make(TMediumKind::DvdPlusRDl);
  // Without a host-set boundary the tool shows the default layer 0 size.
  unit.reset();
  EXPECT_NE(Vrec("status --drive 0").output.find("layer 0: 2086912 blocks, default"),
            std::string::npos);
}

TEST_F(Tool, FaultsAreSetShownAndCleared) {
  TRun r = Vrec("fault --drive 1 busy=2 write-protect");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "busy=2 write-protect\n");
  EXPECT_EQ(Vrec("fault --drive 1").output, "busy=2 write-protect\n");
  // A value that is not a number fails the whole command, and the faults already set stay as they
  // were.
  r = Vrec("fault --drive 1 busy=many");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("a number is needed: busy=many"), std::string::npos);
  EXPECT_EQ(Vrec("fault --drive 1").output, "busy=2 write-protect\n") << "unchanged";
  EXPECT_EQ(Vrec("fault --drive 1 clear").output, "no faults\n");
}

TEST_F(Tool, ExportAudioWritesEachAudioTrackAsWave) {
  Make(TMediumKind::CdRw);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x00, 0x00)), "good");
  ASSERT_EQ(Answer(Write(0, 300, 0x05, 2352)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  // Track 2's host blocks begin at 450, after the 150-block pause from 300.
  ASSERT_EQ(Answer(Write(450, 310, 0x09, 2352)), "good") << "after the two-second pre-gap";
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  unit.reset();

  const TRun r = Vrec("export-audio --drive 0 -o " + folder + "/wav");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string one = ReadFile(folder + "/wav/track01.wav");
  const std::string two = ReadFile(folder + "/wav/track02.wav");
  // Each file is a 44-byte header and the track's 2352-byte sectors: 44 + 300 × 2352 and 44 + 310
  // × 2352.
  ASSERT_EQ(one.size(), 44u + 300 * 2352);
  ASSERT_EQ(two.size(), 44u + 310 * 2352);
  EXPECT_EQ(one.substr(0, 4), "RIFF");
  EXPECT_EQ(one.substr(8, 8), "WAVEfmt ");
  // The sample rate is read at header offset 24, and the data length (310 × 2352) at offset 40.
  EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(one.data()) + 24), 44100u);
  EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(two.data()) + 40), 310u * 2352);
  EXPECT_EQ(static_cast<uint8_t>(two[44]), 0x09);
  // Each sector's first byte goes up by one from the seed 0x09, so the second sector starts with
  // 0x0A.
  EXPECT_EQ(static_cast<uint8_t>(two[44 + 2352]), 0x0A) << "second sector of track 2";
  // The tool counts track 2 from its pause at 300: 150 pause blocks + 310 written = 460.
  EXPECT_NE(Vrec("status --drive 0").output.find("track 2: start 300, size 460, mode audio"),
            std::string::npos);
}

}  // namespace
}  // namespace melvaro::vrec::test
