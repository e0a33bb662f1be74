// The write job through its own interface, with no TDiscBurner job around it: a request
// in, OnFinalizing and OnDone out on the dispatcher's thread, the disc or the file that
// results read back with the virtual recorder's dump and xorriso.
#include "burner/write_job.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "drive/messages.h"
#include "platform/sha256.h"
#include "support/burn_fixture.h"

namespace melvaro::test {
namespace {

class WriteJobTest : public Burn {
 protected:
  void SetUp() override {
    Burn::SetUp();
    job = std::make_unique<TWriteJob>(*burner, jobDispatcher);
    job->OnFinalizing = [this] {
      finalizingOnMain = dispatcher.OnMainThread();
      finalizing = true;
    };
    job->OnDone = [this](const std::string& error) {
      doneOnMain = dispatcher.OnMainThread();
      done.push_back(error);
    };
  }
  void TearDown() override {
    job.reset();
    Burn::TearDown();
  }
  // A new medium in a drive, which the job's drive object then uses.
  void Insert(vrec::TMediumKind kind, int drive = kDvdDrive) {
    Load(kind, drive);
    burner->SelectDevice(burner->DeviceList().at(drive));
  }
  // An ISO image of the sources made by xorriso.
  std::string PeerImage() {
    const std::string image = sources + "/peer.iso";
    const std::string make = "xorriso -abort_on FAILURE -outdev stdio:'" + image + "' -map '" +
                             sources + "/Disc' /Disc >/dev/null 2>&1";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    return image;
  }
  TWriteRequest ImageRequest(const std::string& image, uint32_t blockSize) {
    TWriteRequest r;
    r.target = TWriteRequest::TTarget::ImageOnDisc;
    r.blockSize = blockSize;
    r.sources.imageFile = image;
    r.imageBlockCount = static_cast<int64_t>((std::filesystem::file_size(image) + 2047) / 2048);
    r.imageBlocks = std::max<int64_t>(r.imageBlockCount, 300);
    return r;
  }
  // Runs the started job to its OnDone; its error.
  std::string Run() {
    EXPECT_TRUE(dispatcher.RunUntil([&] { return !done.empty(); }, 120000));
    job->Wait();
    EXPECT_FALSE(job->Running());
    return done.empty() ? "no OnDone" : done.back();
  }
  // The first `bytes` bytes of the disc in `drive`.
  std::string DiscBytes(size_t bytes, int drive) {
    const std::string dump = sources + "/disc.bin";
    const std::string command = "MELVARO_VREC='" + TVrecFolderEnvironment::folder + "' " +
                                MELVARO_BIN_DIR "/melvaro-vrec dump --drive " +
                                std::to_string(drive) + " -o '" + dump + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(dump).substr(0, bytes);
  }

  TDispatcher* jobDispatcher = &dispatcher;
  std::unique_ptr<TWriteJob> job;
  std::atomic<bool> finalizing{false};
  bool finalizingOnMain = true;
  bool doneOnMain = false;
  std::vector<std::string> done;
};

struct TImageCase {
  const char* name;
  vrec::TMediumKind kind;
  int drive;  // the fixture's drives: 0 writes every medium, 1 CDs, 2 as some real drives
  uint32_t blockSize;
};

class WriteJobImage : public WriteJobTest, public ::testing::WithParamInterface<TImageCase> {};

// The job alone prepares the drive for the medium, writes the image, closes what the
// medium needs and reports its end on the main thread; the disc holds the image byte for
// byte and the drive reads it as one finished session.
TEST_P(WriteJobImage, WritesAnImageToTheDiscAndEndsOnTheMainThread) {
  const TImageCase& c = GetParam();
  Insert(c.kind, c.drive);
  const std::string image = PeerImage();
  std::string error;
  ASSERT_TRUE(job->Start(ImageRequest(image, c.blockSize), error)) << error;
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(finalizing);
  EXPECT_FALSE(finalizingOnMain) << "OnFinalizing is raised on the write thread";
  EXPECT_TRUE(doneOnMain) << "OnDone is handed to the main thread";
  const std::string written = ReadFile(image);
  EXPECT_EQ(job->BytesWritten(), static_cast<int64_t>(written.size()));
  EXPECT_TRUE(DiscBytes(written.size(), c.drive) == written) << "the disc differs from the image";
  ASSERT_TRUE(burner->RefreshDiscInformation());
  EXPECT_NE(burner->DiscInformation()[2] & 0x03, 0) << "the disc is still blank";
}

INSTANTIATE_TEST_SUITE_P(
    Media, WriteJobImage,
    ::testing::Values(TImageCase{"CdR", vrec::TMediumKind::CdR, 1, 55296},
                      TImageCase{"DvdR", vrec::TMediumKind::DvdR, 0, 65536},
                      TImageCase{"DvdRwSequential", vrec::TMediumKind::DvdRwSeq, 2, 65536},
                      TImageCase{"DvdPlusRw", vrec::TMediumKind::DvdPlusRw, 2, 65536}),
    [](const auto& info) { return std::string(info.param.name); });

// An abort reaches a job that waits on a drive that stays busy: the job ends with the
// user's abort, the track is left open and the disc is not closed.
TEST_F(WriteJobTest, AnAbortEndsAJobWaitingOnABusyDrive) {
  Insert(vrec::TMediumKind::DvdR);
  SetFaults("busy=100000");
  const std::string image = PeerImage();
  std::string error;
  ASSERT_TRUE(job->Start(ImageRequest(image, 65536), error)) << error;
  EXPECT_TRUE(job->Running());
  job->Abort();
  EXPECT_EQ(Run(), msg::kOperationAborted);

  EXPECT_TRUE(job->Aborted());
  SetFaults("clear");
  for (const std::string& op : Ops()) EXPECT_NE(op.rfind("5B", 0), 0u) << op;
}

// A verified job reads back the image's blocks, not the zeros its last DVD write unit
// carries after an image that ends within it, and reports the image file's SHA-256. A
// verify the user stops says so, and is not reported as a difference.
TEST_F(WriteJobTest, AVerifyReadsTheImageBackAndAnAbortedOneSaysSo) {
  const std::string image = PeerImage();
  {
    std::ofstream tail(image, std::ios::app | std::ios::binary);
    tail << std::string(1000, 'x');
  }
  const std::string written = ReadFile(image);
  ASSERT_NE(written.size() % 32768, 0u);
  TSha256 sha;
  sha.Update(reinterpret_cast<const uint8_t*>(written.data()), written.size());
  const std::string digest = sha.FinalHex();
  const auto request = [&] {
    TWriteRequest r = ImageRequest(image, 65536);
    r.sources.imageFileBytes = static_cast<int64_t>(written.size());
    r.verify = true;
    return r;
  };

  Insert(vrec::TMediumKind::DvdPlusR);
  std::atomic<bool> verifying{false};
  job->OnVerifying = [&] { verifying = true; };
  std::string error;
  ASSERT_TRUE(job->Start(request(), error)) << error;
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(verifying);
  EXPECT_EQ(job->LastVerify().outcome, TVerifyResult::TOutcome::Ok);
  EXPECT_EQ(job->LastVerify().blocks, (written.size() + 2047) / 2048);
  EXPECT_EQ(job->LastVerify().sha256, digest);

  Insert(vrec::TMediumKind::DvdPlusR);
  job->OnVerifying = [&] { job->Abort(); };
  ASSERT_TRUE(job->Start(request(), error)) << error;
  EXPECT_EQ(Run(), msg::kVerifyAborted);
  EXPECT_EQ(job->LastVerify().outcome, TVerifyResult::TOutcome::Aborted);
}

// A source that cannot be read ends the job in Start: nothing is sent to write, and
// OnDone is not raised for a job that never ran.
TEST_F(WriteJobTest, AnImageThatCannotBeReadNeverStartsTheJob) {
  Insert(vrec::TMediumKind::DvdR);
  const std::string image = PeerImage();
  TWriteRequest request = ImageRequest(image, 65536);
  std::filesystem::remove(image);
  recorder->Clear();
  std::string error;
  EXPECT_FALSE(job->Start(std::move(request), error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(job->Running());
  dispatcher.ProcessPending();
  EXPECT_TRUE(done.empty());
  for (const std::string& op : Ops()) EXPECT_NE(op, "2A");
}

// The file target: the laid-out compilation goes to an image file that xorriso reads as
// the sources; a folder that cannot take the file ends the job with the reason and
// leaves no file behind.
TEST_F(WriteJobTest, WritesTheCompilationToAFileOrSaysWhyNot) {
  Compile();
  burner->LayoutImage(true, burner->Compilation().LayoutRoot());
  burner->BuildHeader(true, burner->Compilation().LayoutRoot());
  const TCompilation& c = burner->Compilation();
  auto request = [&](const std::string& file) {
    TWriteRequest r;
    r.target = TWriteRequest::TTarget::File;
    r.fileName = file;
    r.sources.header = &burner->Compilation().HeaderStreamForJob();
    r.sources.files = &c.Files();
    r.sources.padCount = c.PadBlocks > 0 ? static_cast<uint32_t>(c.PadBlocks) : 0;
    r.postGap = c.WritePostGap;
    r.imageBlockCount = c.ImageBlockCount;
    r.imageBlocks = c.ImageBlocks();
    return r;
  };
  const std::string file = sources + "/out.iso";
  std::string error;
  ASSERT_TRUE(job->Start(request(file), error)) << error;
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(file)), c.ImageBlocks() * 2048);
  const std::string out = sources + "/extracted";
  ASSERT_EQ(std::system(("xorriso -abort_on FAILURE -indev stdio:'" + file +
                         "' -osirrox on -extract / '" + out +
                         "' >/dev/null 2>&1 && chmod -R u+w '" + out + "'")
                            .c_str()),
            0);
  EXPECT_EQ(std::system(("diff -r '" + sources + "/Disc' '" + out + "/Disc'").c_str()), 0);

  // A folder that is not there.
  done.clear();
  const std::string nowhere = sources + "/missing/out.iso";
  if (job->Start(request(nowhere), error)) {
    EXPECT_NE(Run(), "");
  } else {
    EXPECT_NE(error, "");
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
}  // namespace melvaro::test
