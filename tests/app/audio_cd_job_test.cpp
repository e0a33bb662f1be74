// The Audio CD job through the real job dialog on the virtual recorder: WAVE, MP3 and
// mono 48 kHz files burnt as three tracks holding exactly their music, the log, rows
// whose decoded files would share a name, a failed decode (skipped, or the job
// cancelled), a test write, Abort while decoding and while writing, write errors, discs
// that cannot be written.
#include "jobs/audio_cd_job.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <limits>

#include "audiocd/cd_text.h"
#include "audiocd/wav_files.h"
#include "audiocd/wav_source.h"
#include "job_fixture.h"
#include "jobs/cd_writer_xp.h"
#include "jobs/decode_form.h"
#include "main/burning_list.h"
#include "stall_gauge.h"

namespace melvaro::test {
namespace {

class AudioCdJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    if (IsSkipped()) return;
    work = Folder() + "/work dir";
    QDir().mkpath(work);
    windows->audio->WorkFolder = [this] { return work; };
  }
  QString Wave(const QString& name, const TWaveSpec& spec, const std::vector<uint8_t>& pcm) {
    const QString path = Folder() + "/" + name;
    test::WriteFile(path.toStdString(), WaveBytes(spec, pcm));
    return path;
  }
  static bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // The Burn command with these files in the Audio CD list and the CD drive chosen.
  void OpenJob(const QStringList& files, vrec::TMediumKind kind = vrec::TMediumKind::CdR) {
    Load(kind, kCdDrive);
    Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
    Window().AddTracks(files);
    Window().DriveCombo()->setCurrentIndex(kCdDrive);
    BurnCommand(Window(), Form());
    ASSERT_EQ(Form().windowTitle(), "Burn a Audio CD");
  }
  void StartAndWait() {
    Form().Start();
    // The job goes on in the event loop (decodes, then the writer) until it has ended.
    ASSERT_TRUE(RunUntil([this] { return !windows->audio->Running(); }));
    Window().AudioWriter().WaitForWriting();
  }
  std::vector<uint8_t> Music(int number) {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    const auto ref = store.Medium()->Track(number);
    if (!ref || !ref->track->audio) return {};
    const uint32_t blocks = ref->track->recorded - ref->track->pregap;
    std::vector<uint8_t> music(size_t{blocks} * 2352);
    EXPECT_TRUE(store.ReadAudio(ref->track->IndexOne(), blocks, music.data(), &error)) << error;
    return music;
  }
  // The track a file makes: its music as CD audio, completed with silence to the four
  // seconds (300 sectors) a track holds at the least.
  static std::vector<uint8_t> CdAudioOf(const QString& path) {
    audiocd::TCdAudioReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path.toStdString(), error)) << error;
    std::vector<uint8_t> all(size_t{reader.Sectors()} * 2352);
    reader.Read(all.data(), reader.Sectors(), error);
    all.resize(std::max<size_t>(all.size(), size_t{audiocd::kMinTrackSectors} * 2352), 0);
    return all;
  }
  vrec::TMedium Disc() {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    return *store.Medium();
  }
  // Whether `lines` appear in the log in this order (other lines between them).
  ::testing::AssertionResult LogHas(const QStringList& lines) const {
    const QStringList log = LogTexts();
    qsizetype at = 0;
    for (const QString& line : lines) {
      while (at < log.size() && (line.isEmpty() ? !log[at].isEmpty() : !log[at].contains(line)))
        ++at;
      if (at == log.size())
        return ::testing::AssertionFailure() << "no \"" << line.toStdString() << "\" in order in\n"
                                             << log.join("\n").toStdString();
      ++at;
    }
    return ::testing::AssertionSuccess();
  }
  // The job ended without a disc: the timer stopped, Abort gone, Discard offered, the
  // drive free for another job.
  void ExpectEndedWithout() {
    const auto& ui = Form().Ui();
    EXPECT_FALSE(ticker->Active());
    EXPECT_TRUE(ui.btnAbort->isHidden());
    EXPECT_TRUE(ui.btnEject->isEnabled());
    EXPECT_EQ(ui.btnEject->text(), "Discard");
    EXPECT_FALSE(Form().Job().Running);
    EXPECT_TRUE(windows->registry.Empty());
  }
  QString work;
};

TEST_F(AudioCdJobTest, ThreeFilesBecomeThreeTracksOfTheirMusic) {
  const QString one = Wave("one.wav", {}, CdTones(44100));
  const QString source = Wave("source.wav", {}, CdTones(66150, 550, 770));
  const QString mp3 = Folder() + "/two.mp3";
  ASSERT_TRUE(Run("lame", {"--quiet", "-b", "128", source, mp3}));
  const QString three = Wave("three.wav", {1, 1, 48000, 16}, MonoTone(48000, 48000, 500));
  ASSERT_TRUE(Run("lame", {"--quiet", "--decode", mp3, Folder() + "/two-lame.wav"}));
  QFile::remove(source);
  OpenJob({one, mp3, three});
  const QStringList speeds = [&] {
    QStringList s;
    for (int i = 0; i < Form().Ui().cbspeed->count(); ++i) s << Form().Ui().cbspeed->itemText(i);
    return s;
  }();
  EXPECT_EQ(speeds.first(), "40x");
  EXPECT_EQ(speeds.last(), "1x");
  EXPECT_EQ(Form().Job().SelectedAudioDrive, kCdDrive);
  StartAndWait();

  // ">>> Detecting disc done" comes before the job header, which starts the log afresh.
  EXPECT_TRUE(LogHas({" Initialize ASPI successfully.", " Start to decode " + mp3,
                      " Decoding " + mp3 + " - 100.0%", " Decode " + mp3 + " successfully.",
                      " Preparing to write disc...", " Writing Track #1", " Closing track...",
                      " Writing Track #2", " Writing Track #3", " Closing session...",
                      " Closing disc...Please wait.",
                      ">>> Disc Closed -> This disc can not be add files or folders in next "
                      "burning. (rewritable disc should be erased before next burning)You can "
                      "change this setting in Options",
                      " Burn Audio CD Process done", ""}));
  EXPECT_TRUE(LogHas({" Caching and Processing Track #1 - "}));
  EXPECT_EQ(LogTexts().filter(" Decoding ").size(), 1) << "one progress line, updated in place";
  const vrec::TMedium disc = Disc();
  EXPECT_TRUE(disc.complete);
  ASSERT_EQ(disc.sessions.size(), 1u);
  ASSERT_EQ(disc.sessions[0].tracks.size(), 3u);
  EXPECT_EQ(Music(1), CdAudioOf(one));
  EXPECT_EQ(Music(2), CdAudioOf(Folder() + "/two-lame.wav")) << "lame's own decoding";
  EXPECT_EQ(Music(3), CdAudioOf(three));
  EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty()) << "the work folder is emptied";
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::BurningDone});
  EXPECT_TRUE(Form().Ui().btnEject->isEnabled());
  EXPECT_FALSE(Form().Ui().btnAbort->isVisible());
  EXPECT_EQ(Window().AudioWriter().TrackCount(), 0);
}

TEST_F(AudioCdJobTest, AFailedDecodeIsSkippedOrCancelsTheJob) {
  const QString one = Wave("one.wav", {}, CdTones(588 * 20));
  const QString noise = Folder() + "/noise.mp3";
  test::WriteFile(noise.toStdString(), std::vector<uint8_t>(5000, 0x5A));
  OpenJob({noise, one});
  prompter.Answer(QMessageBox::Cancel);
  StartAndWait();
  ASSERT_FALSE(prompter.prompts.empty());
  EXPECT_EQ(prompter.prompts.back().text,
            "Decode " + noise +
                " faild.\n\rClick OK to skip this file and continue to burn.\n\r"
                "Click Cancel to abort the burning.");
  // A file without a single MPEG audio frame fails before the encoder runs.
  EXPECT_TRUE(LogHas({" Decode " + noise + " failed: the file holds no MPEG audio frame."}));
  EXPECT_FALSE(LogHas({" Start to decode " + noise}));
  EXPECT_FALSE(LogHas({" Preparing to write disc..."}));
  EXPECT_EQ(Window().AudioWriter().TrackCount(), 0);
  EXPECT_TRUE(Disc().sessions.empty());

  OpenJob({noise, one});
  prompter.Answer(QMessageBox::Ok);
  StartAndWait();
  EXPECT_TRUE(
      LogHas({" Decode " + noise + " failed", " Writing Track #1", " Burn Audio CD Process done"}));
  EXPECT_FALSE(LogHas({" Writing Track #2"}));
  EXPECT_EQ(Music(1), CdAudioOf(one));
}

// Rows whose WAVE files would share a name: each MP3 row is decoded into a file of its
// own, and a WAVE row lying in the work folder is neither replaced nor removed.
TEST_F(AudioCdJobTest, EveryRowIsBurntWithItsOwnMusic) {
  struct TRow {
    QString path;
    double left, right;
  };
  // "a (2).mp3" and the second "a.mp3" could both become "a (2).wav"; "b.mp3" could
  // become "b.wav", the row above it.
  const TRow rows[] = {{Folder() + "/x/a.mp3", 600, 650},
                       {Folder() + "/y/a.mp3", 700, 750},
                       {Folder() + "/z/a (2).mp3", 800, 850},
                       {work + "/b.wav", 300, 350},
                       {Folder() + "/m/b.mp3", 500, 550}};
  QStringList paths;
  std::vector<std::vector<uint8_t>> music;
  for (const TRow& row : rows) {
    QDir().mkpath(QFileInfo(row.path).absolutePath());
    const auto tones = WaveBytes({}, CdTones(588 * 30, row.left, row.right));
    if (row.path.endsWith(".wav")) {
      test::WriteFile(row.path.toStdString(), tones);
      music.push_back(CdAudioOf(row.path));
    } else {
      const QString source = Wave("source.wav", {}, CdTones(588 * 30, row.left, row.right));
      ASSERT_TRUE(Run("lame", {"--quiet", "-b", "128", source, row.path}));
      const QString decoded = Folder() + "/decoded.wav";
      ASSERT_TRUE(Run("lame", {"--quiet", "--decode", row.path, decoded}));
      music.push_back(CdAudioOf(decoded));
    }
    paths << row.path;
  }
  OpenJob(paths);
  StartAndWait();
  EXPECT_TRUE(LogHas({" Writing Track #5", " Burn Audio CD Process done"}));
  ASSERT_EQ(Disc().sessions.size(), 1u);
  ASSERT_EQ(Disc().sessions[0].tracks.size(), music.size());
  for (size_t i = 0; i < music.size(); ++i)
    EXPECT_TRUE(Music(static_cast<int>(i) + 1) == music[i])
        << "track " << i + 1 << " is not the music of " << paths[i].toStdString();
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{"b.wav"})
      << "the decoded files go, the list's own file stays";
  EXPECT_TRUE(CdAudioOf(work + "/b.wav") == music[3]);
}

// A test write goes through every step of a burn and leaves the disc blank.
TEST_F(AudioCdJobTest, ATestWriteLeavesTheDiscBlank) {
  const QString one = Wave("one.wav", {}, CdTones(588 * 50));
  OpenJob({one});
  prompter.Answer(QMessageBox::Yes);  // "Are you sure to make Test write checked?"
  Form().Ui().TestWrite0->setChecked(true);
  ASSERT_TRUE(Form().Ui().TestWrite0->isChecked());
  StartAndWait();
  EXPECT_TRUE(Window().AudioWriter().TestWrite);
  EXPECT_TRUE(LogHas({" Preparing to write disc...", " Writing Track #1", " Closing track...",
                      " Burn Audio CD Process done", ""}));
  EXPECT_TRUE(Disc().sessions.empty());
  EXPECT_TRUE(Form().Ui().btnEject->isEnabled());
}

// Abort while the encoder decodes stops it and ends the job at once: nothing is written.
// The program folder's encoder, which is taken before the system's, here never ends on
// its own, so Abort surely comes while it runs.
TEST_F(AudioCdJobTest, AbortWhileDecodingEndsTheJob) {
  const QString source = Wave("source.wav", {}, CdTones(44100, 520, 780));
  const QString mp3 = Folder() + "/song.mp3";
  ASSERT_TRUE(Run("lame", {"--quiet", "-b", "128", source, mp3}));
  WriteFile("lame", "#!/bin/sh\nexec sleep 600\n");
  ASSERT_TRUE(QFile::setPermissions(Folder() + "/lame", QFile::ReadOwner | QFile::ExeOwner));
  OpenJob({mp3});
  int aborts = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (aborts == 0 && windows->audio->Decoding()) {
      ++aborts;
      Form().Abort();
    }
  });
  watch.start(0);
  StartAndWait();
  watch.stop();
  EXPECT_EQ(aborts, 1) << "Abort came while the encoder ran";
  EXPECT_TRUE(LogHas({" Start to decode " + mp3, " Burning aborted."}));
  EXPECT_FALSE(LogHas({" Writing Track #1"}));
  ExpectEndedWithout();
  EXPECT_EQ(Disc().sessions.size(), 0u);
}

// An Audio CD job, an MP3 decoded and a WAV written, never holds the window's event loop
// up for more than 100 ms.
TEST_F(AudioCdJobTest, TheJobNeverStallsTheWindow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr qint64 kMaxStallMs = 1000;
#else
  constexpr qint64 kMaxStallMs = 100;
#endif
  const QString one = Wave("one.wav", {}, CdTones(588 * 400));
  const QString mp3 = Folder() + "/song.mp3";
  ASSERT_TRUE(Run("lame", {"--quiet", "-b", "128", one, mp3}));
  // A job that blocks the loop does so every time; a busy machine only now and then:
  // the best of three runs is the job's own.
  qint64 worst = std::numeric_limits<qint64>::max();
  for (int run = 0; run < 3 && worst > kMaxStallMs; ++run) {
    OpenJob({mp3, one});
    test::TStallGauge gauge;
    StartAndWait();
    EXPECT_TRUE(LogHas({" Writing Track #2", " Burn Audio CD Process done"}));
    worst = std::min(worst, gauge.Worst());
    Form().close();
  }
  EXPECT_LE(worst, kMaxStallMs);
}

// A list whose every file has gone (a task file's WAV deleted) ends the job at once.
TEST_F(AudioCdJobTest, NoTrackLeftEndsTheJob) {
  const QString gone = Wave("gone.wav", {}, CdTones(588 * 300));
  OpenJob({gone});
  ASSERT_TRUE(QFile::remove(gone));
  StartAndWait();
  EXPECT_TRUE(LogHas({" Skipped " + gone, " Nothing was added to the disc."}));
  EXPECT_EQ(Form().Ui().btnEject->accessibleName(), "Discard") << "heard as it reads";
  EXPECT_FALSE(LogHas({" Start burning."}));
  ExpectEndedWithout();
  // Discard takes the user back to the main window.
  Form().Ui().btnEject->click();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(AudioCdJobTest, WriteErrorsAndAbortEndInBurningAborted) {
  const QString one = Wave("one.wav", {}, CdTones(588 * 300));
  OpenJob({one});
  {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    ASSERT_TRUE(store.Faults().ApplyAll("write-error-at=100", &error)) << error;
    ASSERT_TRUE(store.SaveFaults(&error));
  }
  StartAndWait();
  ASSERT_FALSE(prompter.prompts.empty());
  EXPECT_EQ(prompter.prompts.back().text, "Writing error of unknown origin.");
  EXPECT_EQ(prompter.prompts.back().caption, "Information");
  EXPECT_TRUE(LogHas({" Writing Track #1", " Writing error of unknown origin.",
                      " Aborting Burning...Please wait.", " Burning aborted."}));
  // Details hold what the drive said of the failed write.
  EXPECT_TRUE(Form().DebugLines().Texts().join('\n').contains("MEDIUM ERROR"))
      << Form().DebugLines().Texts().join('\n').toStdString();
  ExpectEndedWithout();

  // Abort while the track is written, confirmed.
  {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    store.Faults() = vrec::TFaults();
    ASSERT_TRUE(store.SaveFaults(&error));
  }
  OpenJob({one});
  prompter.Answer(QMessageBox::Yes);
  TCDWriterXP& writer = Window().AudioWriter();
  auto status = writer.OnTrackWriteStatus;
  writer.OnTrackWriteStatus = [&](TCDWriterXP* w, int16_t t, int32_t b, int16_t u) {
    status(w, t, b, u);
    Form().Abort();
  };
  StartAndWait();
  EXPECT_EQ(prompter.prompts.back().caption, "Query");
  EXPECT_TRUE(prompter.prompts.back().text.endsWith("Abort the burn?"));
  EXPECT_TRUE(
      LogHas({" Writing Track #1", " Burning aborted.", " The disc holds an unfinished session"}));
  EXPECT_FALSE(LogHas({" Burn Audio CD Process done"}));
  EXPECT_FALSE(Disc().complete);
  ExpectEndedWithout();

  // The aborted write left the session open: Close Track closes it, and the music
  // written before the abort stays on the disc as a track of a closed session.
  const auto& ui = Form().Ui();
  ASSERT_TRUE(ui.btnCloseTrack->isEnabled());
  ui.btnCloseTrack->click();
  ASSERT_TRUE(RunUntil([&] { return ui.btnEject->isEnabled(); }));
  EXPECT_TRUE(LogHas({" The session is closed: the disc can be read and written again."}));
  EXPECT_FALSE(ui.btnCloseTrack->isEnabled());
  const vrec::TMedium disc = Disc();
  ASSERT_EQ(disc.sessions.size(), 1u);
  EXPECT_TRUE(disc.sessions[0].closed);
  // The music sent before the abort, then silence to the four seconds a track needs.
  const std::vector<uint8_t> music = Music(1);
  const std::vector<uint8_t> source = CdAudioOf(one);
  ASSERT_EQ(music.size(), size_t{300} * 2352);
  ASSERT_EQ(source.size(), music.size());
  const auto differs = std::mismatch(music.begin(), music.end(), source.begin()).first;
  EXPECT_GT(differs - music.begin(), 0) << "some music was written";
  EXPECT_TRUE(std::all_of(differs, music.end(), [](uint8_t b) { return b == 0; }))
      << "after the music written, silence";
  EXPECT_TRUE(windows->registry.Empty());
}

// An album of FLAC, Opus and MP3 files with tags, burnt disc-at-once with CD-Text from
// the window: the list shows the tags' titles and performers, a title edited there is
// the one written, the album's title and performer come from the tags, and with a pause
// of 0 no track has silence before it.
TEST_F(AudioCdJobTest, ATaggedAlbumBurnsDiscAtOnceWithTheListsCdText) {
  const QString source = Wave("source.wav", {}, CdTones(588 * 450 + 101, 440, 660));
  const QString flac = Folder() + "/one.flac", opus = Folder() + "/two.opus",
                mp3 = Folder() + "/three.mp3";
  ASSERT_TRUE(Run("sox", {source, Folder() + "/clean.wav"}));
  ASSERT_TRUE(Run("flac", {"-s", "-f", "--tag=TITLE=Dawn", "--tag=ARTIST=Ana",
                           "--tag=ALBUM=Day Songs", "-o", flac, Folder() + "/clean.wav"}));
  ASSERT_TRUE(Run("opusenc", {"--quiet", "--title", "Noon", "--artist", "Ana", "--album",
                              "Day Songs", Folder() + "/clean.wav", opus}));
  ASSERT_TRUE(Run("lame", {"--quiet", "--tt", "Dusk", "--ta", "Ana", "--tl", "Day Songs",
                           Folder() + "/clean.wav", mp3}));
  OpenJob({flac, opus, mp3});
  TBurningList& list = *Window().TrackBox();
  const QStringList titles{"Dawn", "Noon", "Dusk"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list.item(row, TForm1::kTrackTitleColumn)->text(), titles[row]);
    EXPECT_EQ(list.item(row, TForm1::kTrackTitleColumn + 1)->text(), "Ana");
    EXPECT_TRUE(list.item(row, TForm1::kTrackTitleColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(list.item(row, 1)->flags() & Qt::ItemIsEditable) << "the file stays";
  }
  list.item(1, TForm1::kTrackTitleColumn)->setText(QString::fromUtf8("High Noon \u2013 live"));
  EXPECT_EQ(list.item(1, TForm1::kTrackTitleColumn)->toolTip(), "CD-Text: High Noon - live")
      << "the hint shows what the disc will carry";
  EXPECT_EQ(list.item(0, TForm1::kTrackTitleColumn)->toolTip(), "Dawn");
  settings->SetAudioPauseSeconds(0);
  Form().Ui().DiscAtOnce0->setChecked(true);
  Form().Ui().CdText0->setChecked(true);
  EXPECT_TRUE(settings->Value(TJobSetting::AudioDiscAtOnce)) << "kept in the settings";
  StartAndWait();
  EXPECT_TRUE(LogHas({" Burn Audio CD Process done"})) << LogTexts().join('\n').toStdString();

  const vrec::TMedium disc = Disc();
  ASSERT_EQ(disc.sessions.size(), 1u);
  EXPECT_TRUE(disc.sessions[0].atOnce);
  ASSERT_EQ(disc.sessions[0].tracks.size(), 3u);
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(disc.sessions[0].tracks[i].pregap, 0u) << i;
  audiocd::TCdText text;
  std::string error;
  ASSERT_TRUE(audiocd::DecodeCdText(disc.cdText.data(), disc.cdText.size(), text, error)) << error;
  EXPECT_EQ(text.title, "Day Songs");
  EXPECT_EQ(text.performer, "Ana");
  ASSERT_EQ(text.tracks.size(), 3u);
  EXPECT_EQ(text.tracks[0].title, "Dawn");
  EXPECT_EQ(text.tracks[1].title, "High Noon - live") << "the dash Latin-1 lacks, as ASCII";
  EXPECT_EQ(text.tracks[2].title, "Dusk");
  EXPECT_EQ(text.tracks[2].performer, "Ana");
}

// Disc-at-once refuses a track shorter than four seconds before anything is written: the
// log says which, the job ends, and the disc stays blank.
TEST_F(AudioCdJobTest, DiscAtOnceRefusesAShortTrackBeforeWriting) {
  const QString one = Wave("one.wav", {}, CdTones(588 * 400));
  const QString shortOne = Wave("short.wav", {}, CdTones(588 * 150));
  OpenJob({one, shortOne});
  Form().Ui().DiscAtOnce0->setChecked(true);
  StartAndWait();
  EXPECT_TRUE(LogHas({" track 2 lasts", " Disc Write could not be started."}))
      << LogTexts().join('\n').toStdString();
  EXPECT_FALSE(LogHas({" Writing Track #1"}));
  ExpectEndedWithout();
  EXPECT_TRUE(Disc().sessions.empty());
}

TEST_F(AudioCdJobTest, DiscsThatCannotTakeAnAudioCd) {
  const QString one = Wave("one.wav", {}, CdTones(588));
  // A DVD in the CD writer's place: the writer sees no CD it can write.
  OpenJob({one}, vrec::TMediumKind::DvdR);
  StartAndWait();
  ASSERT_FALSE(prompter.prompts.empty());
  EXPECT_EQ(prompter.prompts.back().text, "Please load an empty disc for burning.");
  // The set-up page stays, ready for Start once a disc is in; the drive is not held.
  EXPECT_TRUE(Form().Ui().btnStartBurn->isEnabled());
  EXPECT_TRUE(Form().Ui().gpbOption->isVisible());
  EXPECT_TRUE(windows->registry.Empty());

  // A CD-RW with a session on it.
  Load(vrec::TMediumKind::CdRw, kCdDrive);
  {
    vrec::TDriveStore store(VrecFolder().toStdString(), kCdDrive);
    std::string error;
    store.Refresh(&error);
    vrec::TMedium m = vrec::TMedium::Blank(vrec::TMediumKind::CdRw);
    vrec::TSession session;
    vrec::TTrack track;
    track.recorded = 300;
    track.closed = true;
    session.tracks.push_back(track);
    session.closed = true;
    m.sessions.push_back(session);
    ASSERT_TRUE(store.InsertMedium(m, "", &error)) << error;
  }
  BurnCommand(Window(), Form());
  StartAndWait();
  EXPECT_EQ(prompter.prompts.back().text, "Please insert an empty disc for burning.");
  EXPECT_FALSE(LogHas({" Preparing to write disc..."}));
}

// FLAC and Ogg Vorbis rows go to the writer as they are: nothing is decoded into the work
// folder, and the disc holds their music (the FLAC file's samples exactly).
TEST_F(AudioCdJobTest, FlacAndOggRowsAreWrittenWithoutTheDecodeStep) {
  const QString source = Folder() + "/source.wav";
  ASSERT_TRUE(Run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "4.3",
                          "sine", "440", "sine", "660", "vol", "0.5"}));
  const QString flac = Folder() + "/one.flac", ogg = Folder() + "/two.ogg";
  ASSERT_TRUE(Run("flac", {"-s", "-o", flac, source}));
  ASSERT_TRUE(Run("oggenc", {"-Q", "-o", ogg, source}));
  OpenJob({flac, ogg});
  StartAndWait();
  EXPECT_TRUE(LogHas({" Preparing to write disc...", " Writing Track #1", " Writing Track #2",
                      " Burn Audio CD Process done"}));
  EXPECT_TRUE(LogTexts().filter("decode", Qt::CaseInsensitive).isEmpty());
  ASSERT_EQ(Disc().sessions.at(0).tracks.size(), 2u);
  EXPECT_EQ(Music(1), CdAudioOf(source));
  EXPECT_EQ(Music(2), CdAudioOf(ogg));
  EXPECT_NE(Music(2), CdAudioOf(source)) << "lossy: not the source's samples";
  EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace melvaro::test
