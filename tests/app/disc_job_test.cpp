// The disc and erase jobs on their own, as their dialogs use them: a request in, the
// signals out, on the virtual recorder. Every ending of a disc job: done, nothing to
// write, cancelled, and an image built and then burnt; an erase and its refusals.
#include "jobs/disc_job.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>

#include "job_fixture.h"
#include "jobs/erase_job.h"

namespace melvaro::test {
namespace {

class DiscJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    if (IsSkipped()) return;
    job = std::make_unique<TDiscJob>(Window(), *settings);
    QObject::connect(job.get(), &TDiscJob::Line,
                     [this](const QString& text, const QColor&, bool) { lines << text; });
    QObject::connect(job.get(), &TDiscJob::Laid, [this](int64_t blocks) { laid = blocks; });
    QObject::connect(job.get(), &TDiscJob::WritingStarted, [this] { ++started; });
    QObject::connect(job.get(), &TDiscJob::Finalizing, [this] { ++finalizing; });
    QObject::connect(job.get(), &TDiscJob::Finished, [this](const TDiscJobEnd& e) {
      end = e;
      ++finished;
    });
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.mp3", "b.mp3"}) {
      QFile file(folder.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(70000, name[0]));
    }
    settings->SetValue(TJobSetting::AutoEjectDone, false);
  }
  void TearDown() override {
    job.reset();
    JobTest::TearDown();
  }
  // The data list of the main window on `drive`, with the two files or none.
  void DataList(int drive, bool withFiles) {
    Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro - Burn MP3 disc"));
    Window().SelectDriveItem(drive);
    if (withFiles) Window().AddDiscRows({folder.filePath("a.mp3"), folder.filePath("b.mp3")});
    SelectDrive(drive);
  }
  void RunToTheEnd(const TDiscJobRequest& request) {
    job->Start(request);
    ASSERT_TRUE(RunUntil([this] { return finished > 0; })) << lines.join('\n').toStdString();
    Burner().WaitForJob();
    EXPECT_FALSE(job->Running());
  }

  std::unique_ptr<TDiscJob> job;
  QTemporaryDir folder;
  QStringList lines;
  int64_t laid = 0;
  int started = 0;
  int finalizing = 0;
  int finished = 0;
  TDiscJobEnd end;
};

TEST_F(DiscJobTest, ADataDiscIsWrittenAndEndsDone) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  DataList(kCdDrive, true);
  RunToTheEnd({TJobKind::DataDisc});
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(end.written);
  EXPECT_EQ(end.error, QString());
  EXPECT_FALSE(end.unfinishedSession);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finalizing, 1);
  EXPECT_GT(laid, 0);
  EXPECT_TRUE(lines.contains(" Burn MP3 CD Process done"));
  EXPECT_GT(Burner().VolumeBlocks(), 0u);
  EXPECT_EQ(job->Progress().bytesWritten, laid * 2048);
}

// What a job that stops before writing reports, whatever stopped it.
TEST_F(DiscJobTest, AJobWithNothingToWriteEndsBeforeWriting) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  const std::string blank = [this] {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    return store.Medium()->Serialize();
  }();
  // An empty list: the host says so, and the job ends unwritten.
  DataList(kCdDrive, false);
  RunToTheEnd({TJobKind::DataDisc});
  EXPECT_FALSE(end.written);
  EXPECT_EQ(end.error, QStringLiteral("Nothing was added to the disc."));
  EXPECT_EQ(started, 0);
  EXPECT_EQ(prompter.Messages(), QStringList{"Atleast one MP3 file should be selected"});
  // A listed file removed before the burn: the user was told which, nothing is written.
  finished = 0;
  DataList(kCdDrive, true);
  ASSERT_TRUE(QFile::remove(folder.filePath("b.mp3")));
  RunToTheEnd({TJobKind::DataDisc});
  EXPECT_FALSE(end.written);
  EXPECT_EQ(end.error,
            QStringLiteral("A file of the list could not be added: nothing was written."));
  EXPECT_EQ(prompter.Messages().size(), 2);
  {
    QFile again(folder.filePath("b.mp3"));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(QByteArray(70000, 'b'));
  }
  // The user backing out of the layout window.
  finished = 0;
  DataList(kCdDrive, true);
  job->ShowLayoutBeforeBurn = [] { return false; };
  TDiscJobRequest request{TJobKind::DataDisc};
  request.showLayout = true;
  RunToTheEnd(request);
  EXPECT_FALSE(end.written);
  EXPECT_EQ(end.error, QStringLiteral("Burning cancelled before it started."));
  vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
  std::string error;
  store.Refresh(&error);
  EXPECT_EQ(store.Medium()->Serialize(), blank);
}

// Cancel before the engine's job has started ends the job unwritten; during the write
// (from the write's own thread here) it ends it with the abort.
TEST_F(DiscJobTest, CancelEndsTheJobBeforeAndDuringTheWrite) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  DataList(kCdDrive, true);
  bool cancelAtStart = true;
  QObject::connect(job.get(), &TDiscJob::WritingStarted, [&] {
    if (cancelAtStart) job->Cancel();
  });
  RunToTheEnd({TJobKind::DataDisc});
  EXPECT_FALSE(end.written);
  EXPECT_EQ(end.error, QStringLiteral("OPERATION ABORTED BY USER"));

  finished = 0;
  lines.clear();
  cancelAtStart = false;
  DataList(kCdDrive, true);
  Burner().OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t) {
    if (m.find("STARTING WRITE PROCESS") != std::string::npos) job->Cancel();
  };
  RunToTheEnd({TJobKind::DataDisc});
  Burner().OnDebugMessage = nullptr;
  EXPECT_TRUE(end.written);
  EXPECT_EQ(end.error, QStringLiteral("OPERATION ABORTED BY USER"));
  EXPECT_TRUE(lines.contains(" Burn MP3 CD Process done with error"));
}

TEST_F(DiscJobTest, AnImageIsBuiltThenBurnt) {
  DataList(kCdDrive, true);
  const QString image = folder.filePath("built.iso");
  TDiscJobRequest build{TJobKind::BuildImage};
  build.imagePath = image;
  RunToTheEnd(build);
  EXPECT_TRUE(end.written);
  EXPECT_EQ(end.error, QString());
  EXPECT_EQ(QFileInfo(image).size(), laid * 2048);
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::BuildIsoDone});

  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  SelectDrive(kDvdDrive);
  finished = 0;
  TDiscJobRequest burn{TJobKind::BurnImage};
  burn.imagePath = image;
  RunToTheEnd(burn);
  EXPECT_TRUE(end.written);
  EXPECT_EQ(end.error, QString()) << lines.join('\n').toStdString();
  // The disc holds the image's volume, as the image's own descriptor gives its size.
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  ASSERT_TRUE(file.seek(16 * 2048 + 80));
  const QByteArray size = file.read(4);
  ASSERT_EQ(size.size(), 4);
  const uint32_t volume = static_cast<uint8_t>(size[0]) | static_cast<uint8_t>(size[1]) << 8 |
                          static_cast<uint8_t>(size[2]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(size[3])) << 24;
  EXPECT_EQ(Burner().VolumeBlocks(), volume);
}

// The quick build copies the files on a thread of its own: Start returns before the end,
// which comes through the event loop, and the image is the one the cached build makes.
// A destination that cannot be written ends the job with the reason.
TEST_F(DiscJobTest, TheQuickBuildEndsThroughTheEventLoopWithTheSameImage) {
  DataList(kCdDrive, true);
  QByteArray images[2];
  for (const bool quick : {false, true}) {
    const QString image = folder.filePath(quick ? "quick.iso" : "cached.iso");
    TDiscJobRequest build{TJobKind::BuildImage};
    build.imagePath = image;
    build.quickBuild = quick;
    finished = 0;
    job->Start(build);
    if (quick) EXPECT_EQ(finished, 0) << "the quick build ended inside Start";
    ASSERT_TRUE(RunUntil([this] { return finished > 0; })) << lines.join('\n').toStdString();
    Burner().WaitForJob();
    EXPECT_TRUE(end.written);
    EXPECT_EQ(end.error, QString()) << lines.join('\n').toStdString();
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    images[quick] = file.readAll();
  }
  // The same files on the same blocks (the volumes differ only in their creation times);
  // the cached build completes a short CD image with zeros to the 300 blocks it laid out.
  EXPECT_EQ(images[0].size(), laid * 2048);
  ASSERT_LE(images[1].size(), images[0].size());
  for (const char c : {'a', 'b'}) {
    const QByteArray content(70000, c);
    const qsizetype at = images[1].indexOf(content.left(2048));
    EXPECT_GT(at, 0) << c;
    EXPECT_EQ(at % 2048, 0) << c;
    EXPECT_EQ(images[1].mid(at, content.size()), content) << c;
    EXPECT_EQ(images[0].mid(at, content.size()), content) << c;
  }
  EXPECT_EQ(images[0].mid(images[1].size()).count('\0'), images[0].size() - images[1].size());

  finished = 0;
  TDiscJobRequest build{TJobKind::BuildImage};
  build.imagePath = folder.filePath("missing folder/quick.iso");
  build.quickBuild = true;
  job->Start(build);
  ASSERT_TRUE(RunUntil([this] { return finished > 0; }));
  EXPECT_FALSE(end.error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(build.imagePath));
}

}  // namespace
}  // namespace melvaro::test

namespace melvaro::test {
namespace {

// The erase job on its own: a drive without a disc and a disc that cannot be blanked are
// told before anything starts; a CD-RW is blanked and the end comes as a signal.
TEST_F(JobTest, TheEraseJobTellsWhatItCannotEraseAndEndsWithASignal) {
  TEraseJob job(Window(), *settings);
  std::vector<bool> ends;
  QObject::connect(&job, &TEraseJob::Finished, [&](bool withError) { ends.push_back(withError); });
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  TEraseRequest request;
  request.drive = Burner().DeviceList()[kCdDrive].c_str();
  QString refusal;
  EXPECT_FALSE(job.SelectDrive(request, &refusal));
  EXPECT_TRUE(refusal.endsWith(": is not ready. Please insert a rewritable disc into it first."))
      << refusal.toStdString();

  Load(vrec::TMediumKind::CdR, kCdDrive);
  ASSERT_TRUE(job.SelectDrive(request, &refusal));
  EXPECT_FALSE(job.Erasable());

  Load(vrec::TMediumKind::CdRw, kCdDrive);
  ASSERT_TRUE(job.SelectDrive(request, &refusal));
  ASSERT_TRUE(job.Erasable());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }));
  Burner().WaitForErase();
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_FALSE(job.Running());
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::ErasingDone});
}

}  // namespace
}  // namespace melvaro::test
