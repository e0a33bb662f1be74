// The audio CD writer component's track and writing members on the virtual recorder:
// the queue, the options, the events in their order on the main thread.
#include "jobs/cd_writer_xp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "audiocd/audio_cd_errors.h"
#include "audiocd/wav_files.h"
#include "main_window_fixture.h"

namespace melvaro::test {
namespace {

class CdWriterXpTest : public MainWindowTest {
 protected:
  // melvaro-vrec on this process's recorder folder; its output.
  QString Vrec(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELVARO_VREC"), VrecFolder());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MELVARO_BIN_DIR "/melvaro-vrec"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // 588 stereo 16-bit frames fill one 2352-byte CD sector. So 588 × 303 is 303 sectors, and 588 ×
  // 302 + 1 also takes 303, as the caching events show.
  QString Wave(const QString& name, uint32_t frames) {
    const QString path = Folder() + "/" + name;
    test::WriteFile(path.toStdString(), WaveBytes({}, CdTones(frames)));
    return path;
  }
  // Runs the event loop until the writer's last event.
  void RunUntilEnd(TCDWriterXP& w) {
    // Wraps whatever complete and cancelled handlers are set at call time, calling them first, so
    // it must come after Record. The 60 s timer ends a hung loop, and WaitForWriting then waits
    // for the write to finish.
    QEventLoop loop;
    w.OnWritingComplete = [&, complete = w.OnWritingComplete](TCDWriterXP* s) {
      complete(s);
      loop.quit();
    };
    w.OnWritingCancelled = [&, cancelled = w.OnWritingCancelled](TCDWriterXP* s) {
      cancelled(s);
      loop.quit();
    };
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    w.WaitForWriting();
  }
  void Record(TCDWriterXP& w) {
    // Every event must arrive on the application's main thread, even though the writing itself
    // runs elsewhere.
    auto log = [this](const QString& line) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread()) << line.toStdString();
      events << line;
    };
    w.OnPreparingToWrite = [log](TCDWriterXP*) { log("preparing"); };
    w.OnCachingTrack = [log](TCDWriterXP*, int16_t t, int32_t b) {
      log(QStringLiteral("caching %1 %2").arg(t).arg(b));
    };
    w.OnTrackWriteStart = [log](TCDWriterXP*, int16_t t, int32_t b) {
      log(QStringLiteral("write %1 %2").arg(t).arg(b));
    };
    w.OnClosingTrack = [log](TCDWriterXP*, int16_t t) {
      log(QStringLiteral("close track %1").arg(t));
    };
    w.OnClosingSession = [log](TCDWriterXP*) { log("close session"); };
    w.OnClosingDisc = [log](TCDWriterXP*) { log("close disc"); };
    w.OnWriteError = [log](TCDWriterXP*, int e, int d) {
      log(QStringLiteral("write error %1 %2").arg(e).arg(d));
    };
    w.OnTrackFileError = [log](TCDWriterXP*, int e, const QString& name) {
      log(QStringLiteral("file error %1 %2").arg(e).arg(name));
    };
    w.OnWritingComplete = [log](TCDWriterXP*) { log("complete"); };
    w.OnWritingCancelled = [log](TCDWriterXP*) { log("cancelled"); };
  }
  QStringList events;
};

TEST_F(CdWriterXpTest, QueuesWritesAndReportsOnTheMainThread) {
  TCDWriterXP& w = Window().AudioWriter();
  ASSERT_TRUE(w.SelectDrive(1));
  Vrec({"load", "--drive", "1", "--medium", "cd-r"});
  ASSERT_TRUE(w.DiscLoaded());
  EXPECT_EQ(w.RecordedSize(), 0);
  EXPECT_TRUE(w.BurnProofSupported());

  const QString a = Wave("a.wav", 588 * 303), b = Wave("b b.wav", 588 * 302 + 1);
  EXPECT_EQ(w.PrepareWrite(), -1) << "nothing queued";
  ASSERT_TRUE(w.AddAudioTrack(a, 0));
  ASSERT_TRUE(w.AddAudioTrack(b, 1));
  EXPECT_FALSE(w.AddAudioTrack(Folder() + "/missing.wav", 2));
  EXPECT_TRUE(w.LastTrackError().startsWith("cannot open the file"));
  EXPECT_EQ(w.TrackCount(), 2);
  // The two tracks of 303 sectors each, plus 150, are what PrepareWrite reports.
  EXPECT_EQ(w.PrepareWrite(), 303 + 303 + 150);
  EXPECT_EQ(w.PrepareDrive(0), 0);
  // With CloseDisc off, the write closes the session but not the disc. The events therefore have
  // no close disc, and the recorder reports the disc as incomplete.
  w.CloseDisc = false;
  w.EnableBurnProof(true);
  Record(w);
  ASSERT_TRUE(w.StartWriting());
  EXPECT_FALSE(w.StartWriting()) << "one write at a time";
  EXPECT_FALSE(w.DiscLoaded()) << "the writer owns the drive";
  RunUntilEnd(w);
  EXPECT_EQ(events, QStringList({"preparing", "caching 1 303", "write 1 303", "close track 1",
                                 "caching 2 303", "write 2 303", "close track 2", "close session",
                                 "complete"}));
  const QString status = Vrec({"status", "--drive", "1"});
  EXPECT_TRUE(status.contains("disc: incomplete")) << status.toStdString();
  EXPECT_TRUE(status.contains("track 2: start 303, size 453, mode audio")) << status.toStdString();
  EXPECT_NE(w.RecordedSize(), 0);
  EXPECT_EQ(w.TrackCount(), 2) << "the queue stays until ClearTracks";
  w.ClearTracks();
  EXPECT_EQ(w.TrackCount(), 0);
  EXPECT_FALSE(w.StartWriting()) << "nothing to write";
}

TEST_F(CdWriterXpTest, AWriteErrorIsFollowedByCancelled) {
  TCDWriterXP& w = Window().AudioWriter();
  ASSERT_TRUE(w.SelectDrive(1));
  Vrec({"load", "--drive", "1", "--medium", "cd-r"});
  // Sets a fault on the recorder that makes a write fail at the given position, so a 100-sector
  // track is cut short.
  Vrec({"fault", "--drive", "1", "write-error-at=40"});
  ASSERT_TRUE(w.AddAudioTrack(Wave("long.wav", 588 * 100), 0));
  Record(w);
  ASSERT_TRUE(w.StartWriting());
  RunUntilEnd(w);
  ASSERT_GE(events.size(), 2);
  EXPECT_EQ(
      events.mid(events.size() - 2),
      QStringList({QStringLiteral("write error 3 %1").arg(audiocd::deWriteUnknown), "cancelled"}));
  // Removes the fault from the recorder; this is reached only when no assertion above stopped the
  // test.
  Vrec({"fault", "--drive", "1", "clear"});
}

}  // namespace
}  // namespace melvaro::test
