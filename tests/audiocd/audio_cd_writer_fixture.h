// The audio CD writer on the virtual recorder's CD drives, with every event it raises
// noted in order, for the tests of its ways of writing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audiocd/audio_cd_writer.h"
#include "support/vrec_drive.h"
#include "wav_files.h"

namespace melvaro::audiocd {

using test::TVrecFolderEnvironment;
using test::TWaveSpec;
using test::WaveBytes;

// The test drives, and after them two CD recorders that write no session at once, and
// no CD-Text.
class TAudioCdFolderEnvironment : public TVrecFolderEnvironment {
 public:
  void SetUp() override {
    TVrecFolderEnvironment::SetUp();
    std::ofstream(folder + "/drives.ini", std::ios::app)
        << "[drive]\nproduct=VIRTUAL TAO ONLY\nwrite-modes=tao\n"
           "[drive]\nproduct=VIRTUAL NO CD-TEXT\nwrite-modes=tao sao\n";
  }
};

inline const auto* const kFolder =
    ::testing::AddGlobalTestEnvironment(new TAudioCdFolderEnvironment);

class AudioCdWriterTest : public test::TVrecDriveTest {
 protected:
  static constexpr int kTaoOnlyDrive = 5;   // CD track-at-once only
  static constexpr int kNoCdTextDrive = 6;  // CD session-at-once without CD-Text

  void SetUp() override {
    TVrecDriveTest::SetUp();
    for (int drive : {kTaoOnlyDrive, kNoCdTextDrive}) {
      vrec::TDriveStore store(TVrecFolderEnvironment::folder, drive);
      std::string error;
      store.Refresh(&error);
      store.RemoveMedium(&error);
    }
    char pattern[] = "/tmp/melvaro-audio-XXXXXX";
    files = mkdtemp(pattern);
    writer = std::make_unique<TAudioCdWriter>(*device);
    writer->Dispatcher = &dispatcher;
    auto log = [this](std::string line) {
      EXPECT_TRUE(dispatcher.OnMainThread()) << line;
      events.push_back(std::move(line));
    };
    writer->OnPreparingToWrite = [log](TAudioCdWriter*) { log("preparing"); };
    writer->OnCachingTrack = [log](TAudioCdWriter*, int16_t t, int32_t b) {
      log("caching " + std::to_string(t) + " " + std::to_string(b));
    };
    writer->OnCachingTrackStatus = [this](TAudioCdWriter*, int32_t b) { cached = b; };
    writer->OnTrackWriteStart = [log](TAudioCdWriter*, int16_t t, int32_t b) {
      log("write " + std::to_string(t) + " " + std::to_string(b));
    };
    writer->OnTrackPadded = [log](TAudioCdWriter*, int16_t t, int32_t b) {
      log("padded " + std::to_string(t) + " " + std::to_string(b));
    };
    writer->OnTrackWriteStatus = [this](TAudioCdWriter* w, int16_t, int32_t b, int16_t used) {
      lastWritten = b;
      EXPECT_GE(used, 0);
      EXPECT_LE(used, 100);
      if (cancelAt && b >= cancelAt) w->CancelWriting();
    };
    writer->OnClosingTrack = [log](TAudioCdWriter*, int16_t t) {
      log("close track " + std::to_string(t));
    };
    writer->OnClosingSession = [log](TAudioCdWriter*) { log("close session"); };
    writer->OnClosingDisc = [log](TAudioCdWriter*) { log("close disc"); };
    writer->OnWriteError = [log](TAudioCdWriter*, int e, int d) {
      log("write error " + std::to_string(e) + " " + std::to_string(d));
    };
    writer->OnTrackFileError = [log](TAudioCdWriter*, int e, const std::string& name) {
      log("file error " + std::to_string(e) + " " + name);
    };
    writer->OnWritingComplete = [log](TAudioCdWriter* w) {
      EXPECT_FALSE(w->Writing());
      w->ClearTracks();  // what the job does at its end
      log("complete");
    };
    writer->OnWritingCancelled = [log](TAudioCdWriter*) { log("cancelled"); };
  }
  void TearDown() override {
    writer.reset();
    std::filesystem::remove_all(files);
    TVrecDriveTest::TearDown();
  }
  std::string Put(const std::string& name, const TWaveSpec& spec, const std::vector<uint8_t>& pcm) {
    const std::string path = files + "/" + name;
    test::WriteFile(path, WaveBytes(spec, pcm));
    return path;
  }
  void Burn() {
    ASSERT_TRUE(writer->StartWriting());
    writer->Wait();
  }
  // The disc as the recorder keeps it.
  vrec::TMedium Disc(int drive = kCdDrive) {
    vrec::TDriveStore store(TVrecFolderEnvironment::folder, drive);
    std::string error;
    EXPECT_TRUE(store.Refresh(&error)) << error;
    return *store.Medium();
  }
  // Track `number`'s music from index 1, as a CD player reads it.
  std::vector<uint8_t> Music(int number, int drive = kCdDrive) {
    vrec::TDriveStore store(TVrecFolderEnvironment::folder, drive);
    std::string error;
    store.Refresh(&error);
    const auto ref = store.Medium()->Track(number);
    if (!ref) return {};
    const uint32_t blocks = ref->track->recorded - ref->track->pregap;
    std::vector<uint8_t> music(size_t{blocks} * kCdSectorBytes);
    EXPECT_TRUE(store.ReadAudio(ref->track->IndexOne(), blocks, music.data(), &error)) << error;
    return music;
  }
  // What the reader makes of a file: the music a track of it must hold.
  // The music of a file, completed with silence to the four seconds a track holds at
  // the least.
  static std::vector<uint8_t> CdTrackOf(const std::string& path) {
    std::vector<uint8_t> music = CdAudioOf(path);
    music.resize(std::max<size_t>(music.size(), size_t{kMinTrackSectors} * kCdSectorBytes), 0);
    return music;
  }
  static std::vector<uint8_t> CdAudioOf(const std::string& path) {
    TCdAudioReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path, error)) << error;
    std::vector<uint8_t> all(size_t{reader.Sectors()} * kCdSectorBytes);
    EXPECT_EQ(reader.Read(all.data(), reader.Sectors(), error), static_cast<int>(reader.Sectors()));
    return all;
  }

  std::string files;
  TQueueDispatcher dispatcher;
  std::unique_ptr<TAudioCdWriter> writer;
  std::vector<std::string> events;
  int32_t cached = 0;
  int32_t lastWritten = 0;
  int32_t cancelAt = 0;
};

}  // namespace melvaro::audiocd
