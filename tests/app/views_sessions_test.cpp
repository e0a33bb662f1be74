// The disc and sessions window and the session browser on virtual discs: a disc of
// three sessions burnt by the engine, a blank disc, a session without a volume
// descriptor, sessions of several tracks; opening, browsing and extracting.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "compilation/session_start.h"
#include "platform/byte_order.h"
#include "views/disc_sessions.h"
#include "views/sessions_form.h"
#include "views/tree_form.h"
#include "views_fixture.h"

namespace melvaro::test {
namespace {

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// "025:30:12" for a block address, counted independently of the window's code.
QString Msf(uint32_t block) {
  const uint32_t a = block + 150;
  return QString::asprintf("%03u:%02u:%02u", a / 4500, a / 75 % 60, a % 75);
}

// The grid's first column (the row numbers cut off) and second column.
QStringList GridNames(const QTableWidget* grid) {
  QStringList names;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)) names << grid->item(r, 0)->text().mid(3);
  return names;
}

class Sessions : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MakeFile("s1/One/readme.txt", 5000);
    MakeFile("s1/One/big.bin", 3 << 20, false);
    MakeFile("s2/Two/two.bin", 1 << 20, false);
    MakeFile("s2/One/added.txt", 777);
    MakeFile("s3/Three/three.bin", 5 << 20, false);
    MakeFile("s3/notes.txt", 100);
  }
  // Three sessions on a CD-R; their start blocks.
  void BurnThree() {
    Load(kCdDrive, "cd-r");
    const char* folders[] = {"s1", "s2", "s3"};
    for (int s = 0; s < 3; ++s) {
      ASSERT_EQ(Burn(folders[s], s > 0), "") << "session " << s + 1;
      starts.push_back(Writer().Compilation().StartBlock);
    }
  }
  std::vector<uint32_t> starts;
};

// What the recorder's admin tool says of a drive's disc: "NAME: start S, size N".
uint32_t StatusField(const QString& status, const QString& pattern) {
  const QRegularExpressionMatch m = QRegularExpression(pattern).match(status);
  EXPECT_TRUE(m.hasMatch()) << pattern.toStdString() << " in " << status.toStdString();
  return m.captured(1).toUInt();
}

TEST_F(Sessions, ThreeSessionsTheirStartsSizesAndTheFreeLine) {
  BurnThree();
  ASSERT_FALSE(HasFatalFailure());
  const QString status = Vrec({"status", "--drive", "1"});
  for (int s = 1; s <= 3; ++s)
    EXPECT_EQ(StatusField(status, QStringLiteral("session %1: start (\\d+)").arg(s)),
              starts[s - 1]);
  const uint32_t leadOut = StatusField(status, "track 3: start (\\d+)") +
                           StatusField(status, "track 3: start \\d+, size (\\d+)");
  const uint32_t next = StatusField(status, "next track: start (\\d+)");
  const uint32_t free = StatusField(status, "next track: start \\d+, free (\\d+)");

  TfrmSessions window(Burner(), &Window());
  window.Fill();
  EXPECT_EQ(window.findChild<QLabel*>("lHeader")->text(), " Number     Start     Size");
  const QStringList expected = {
      "  001      000:02:00     3 MB",
      "  002      " + Msf(starts[1]) + "     1 MB",
      "  003      " + Msf(starts[2]) + "     5 MB",
      " Free      " + Msf(leadOut) + QString::number(std::lrint(free / 512.0)).rightJustified(6) +
          " MB",
  };
  EXPECT_EQ(Lines(window.List()), expected);
  EXPECT_EQ(window.MediumLabel()->text(), "CD-R");
  EXPECT_EQ(window.UsedLabel()->text(), QString::asprintf("%.2f MB", next / 512.0));
  EXPECT_EQ(window.SizeLabel()->text(),
            QString::asprintf("%.2f MB", Burner().DiscCapacity() / 512.0));
  EXPECT_TRUE(window.SizeLabel()->text().startsWith("70"))
      << window.SizeLabel()->text().toStdString();
  // A screen reader hears each value with its caption.
  EXPECT_EQ(window.MediumLabel()->accessibleName(), "Medium: CD-R");
  EXPECT_EQ(window.UsedLabel()->accessibleName(), "Used Space: " + window.UsedLabel()->text());
  EXPECT_EQ(window.SizeLabel()->accessibleName(), "Disc Size: " + window.SizeLabel()->text());
}

TEST_F(Sessions, ABlankDiscHasOnlyTheFreeLineWhichOpensNothing) {
  Load(kCdDrive, "cd-r");
  TfrmSessions window(Burner(), &Window());
  int browsers = 0;
  window.ShowBrowser = [&](TDiscBurner&) { ++browsers; };
  window.Fill();
  EXPECT_EQ(Lines(window.List()), QStringList{" Free      00:00:00   703 MB"});
  EXPECT_EQ(window.MediumLabel()->text(), "CD-R");
  EXPECT_EQ(window.UsedLabel()->text(), "0.00 MB");
  // Nothing selected: the user is asked to choose; the free line opens nothing.
  window.OpenSession();
  EXPECT_EQ(prompter.Messages(), QStringList{"Select session from list"});
  window.List()->setCurrentRow(0);
  window.OpenSession();
  EXPECT_EQ(browsers, 0);
  EXPECT_EQ(prompter.Messages().size(), 1);
}

TEST_F(Sessions, ASessionWithoutAVolumeDescriptorHasNoSize) {
  Load(kCdDrive, "cd-r");
  // A data track of zeros written with plain commands, then closed.
  TDiscBurner& w = Writer();
  ASSERT_TRUE(w.SetWriteParameters(false, true, false, kKindCdR)) << w.LastErrorText();
  std::vector<uint8_t> zeros(32 * 2048, 0);
  for (uint32_t at = 0; at < 320; at += 32)
    ASSERT_TRUE(w.WriteSectors(at, 32, 0x50, 32 * 2048, zeros.data())) << w.LastErrorText();
  ASSERT_TRUE(w.SynchronizeCache(120000, false));
  ASSERT_TRUE(w.CloseTrackSession(false, 1, 0, 0, 1)) << w.LastErrorText();
  ASSERT_TRUE(w.CloseTrackSession(false, 2, 0, 0, 0)) << w.LastErrorText();

  TfrmSessions window(Burner(), &Window());
  int browsers = 0;
  window.ShowBrowser = [&](TDiscBurner&) { ++browsers; };
  window.Fill();
  const QStringList lines = Lines(window.List());
  ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "  001      000:02:00  ???? MB");
  EXPECT_TRUE(lines[1].startsWith(" Free      000:06:20")) << lines[1].toStdString();
  // Opening it finds no file system: the user is told, no browser opens.
  window.List()->setCurrentRow(0);
  window.OpenSession();
  EXPECT_EQ(browsers, 0);
  EXPECT_EQ(prompter.Messages(),
            QStringList{"The files of session 1 could not be read from the disc."});
}

// Data tracks written track-at-once with plain commands: the track sizes (blocks) of each
// session in turn. A session's first track holds a primary volume descriptor at +16 whose
// volume space size (100 blocks) is none of the sessions' sizes.
void WriteTracks(TDiscBurner& w, const std::vector<std::vector<uint32_t>>& sessions) {
  ASSERT_TRUE(w.SetWriteParameters(false, true, false, kKindCdR)) << w.LastErrorText();
  uint8_t track = 0;
  for (const std::vector<uint32_t>& sizes : sessions) {
    for (size_t t = 0; t < sizes.size(); ++t) {
      ASSERT_TRUE(w.ReadTrackInformation(0xFF)) << w.LastErrorText();
      uint32_t at;  // the next writable block, in host order
      std::memcpy(&at, &w.TrackInfo()[12], 4);
      std::vector<uint8_t> data(size_t{sizes[t]} * 2048, 0);
      if (t == 0) {
        uint8_t* pvd = &data[16 * 2048];
        pvd[0] = 1, pvd[6] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        PutLe32(pvd + 80, 100), PutBe32(pvd + 84, 100);
      }
      for (uint32_t b = 0; b < sizes[t]; b += 32) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(32, sizes[t] - b));
        ASSERT_TRUE(w.WriteSectors(at + b, n, 0x50, n * 2048u, &data[size_t{b} * 2048]))
            << w.LastErrorText();
      }
      ASSERT_TRUE(w.SynchronizeCache(120000, false));
      ASSERT_TRUE(w.CloseTrackSession(false, 1, 0, 0, ++track)) << w.LastErrorText();
    }
    ASSERT_TRUE(w.CloseTrackSession(false, 2, 0, 0, 0)) << w.LastErrorText();
  }
}

// Sessions of several tracks, with more tracks than one TOC answer of 255 bytes holds:
// each line is one session as the disc numbers it, starting at its first track, with the
// sizes of its tracks summed; the free line follows the last track.
TEST_F(Sessions, SessionsOfSeveralTracksPastTheThirtiethTrack) {
  Load(kCdDrive, "cd-r");
  // CD tracks hold at least 300 blocks.
  WriteTracks(Writer(), {{512, 512}, std::vector<uint32_t>(30, 300), {1024, 512}});
  ASSERT_FALSE(HasFatalFailure());
  const QString status = Vrec({"status", "--drive", "1"});
  auto trackStart = [&](int n) {
    return StatusField(status, QStringLiteral("  track %1: start (\\d+)").arg(n));
  };
  const uint32_t leadOut = trackStart(34) + 512;
  EXPECT_EQ(StatusField(status, "  track 34: start \\d+, size (\\d+)"), 512u);

  TfrmSessions window(Burner(), &Window());
  window.Fill();
  const QStringList lines = Lines(window.List());
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "  001      " + Msf(trackStart(1)) + "     2 MB");
  EXPECT_EQ(lines[1], "  002      " + Msf(trackStart(3)) + "    18 MB");  // 30 x 300 blocks
  EXPECT_EQ(lines[2], "  003      " + Msf(trackStart(33)) + "     3 MB");
  EXPECT_TRUE(lines[3].startsWith(" Free      " + Msf(leadOut) + "  ")) << lines[3].toStdString();
  // What opening a line imports: the session of the disc's numbering.
  const TDiscSessions read = ReadDiscSessions(Burner());
  ASSERT_EQ(read.lines.size(), 4u);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(read.lines[s].session, s + 1);
  EXPECT_EQ(read.lines[3].session, 0);
  // And where the import of each session begins: at its first track, not at the track
  // numbered as the session.
  const int firstTracks[] = {1, 3, 33};
  for (uint8_t s = 1; s <= 3; ++s) {
    TSessionStart start;
    ASSERT_EQ(FindSessionStart(Burner(), s, start, {}), 1) << int{s};
    EXPECT_EQ(start.session, s);
    EXPECT_EQ(start.block, trackStart(firstTracks[s - 1])) << "session " << int{s};
  }
}

TEST_F(Sessions, EachSessionOpensWithTheFilesOfTheEarlierOnes) {
  BurnThree();
  ASSERT_FALSE(HasFatalFailure());
  TfrmSessions window(Burner(), &Window());
  window.Fill();
  struct TSeen {
    QStringList root, one, nodes;
  };
  std::vector<TSeen> seen;
  window.ShowBrowser = [&](TDiscBurner& engine) {
    TfrmTree browser(engine, &window);
    TSeen s;
    s.root = GridNames(browser.Grid());
    QTreeWidgetItem* top = browser.Tree()->topLevelItem(0);
    s.nodes << top->text(0);
    for (int i = 0; i < top->childCount(); ++i) s.nodes << top->child(i)->text(0);
    for (int i = 0; i < top->childCount(); ++i)
      if (top->child(i)->text(0) == "One") {
        browser.Tree()->setCurrentItem(top->child(i));
        s.one = GridNames(browser.Grid());
      }
    s.root.sort();
    s.one.sort();
    seen.push_back(s);
  };
  for (int line = 0; line < 3; ++line) {
    window.List()->setCurrentRow(line);
    window.OpenSession();
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].root, QStringList({"One"}));
  EXPECT_EQ(seen[0].one, QStringList({"big.bin", "readme.txt"}));
  EXPECT_EQ(seen[1].root, QStringList({"One", "Two"}));
  EXPECT_EQ(seen[1].one, QStringList({"added.txt", "big.bin", "readme.txt"}));
  EXPECT_EQ(seen[2].root, QStringList({"One", "Three", "Two", "notes.txt"}));
  EXPECT_EQ(seen[2].one, QStringList({"added.txt", "big.bin", "readme.txt"}));
  EXPECT_EQ(seen[2].nodes.first(), "CDROOT");
  QStringList folders = seen[2].nodes.mid(1);
  folders.sort();
  EXPECT_EQ(folders, QStringList({"One", "Three", "Two"}));
  EXPECT_TRUE(prompter.Messages().isEmpty()) << prompter.Messages().join('|').toStdString();
}

int RowOf(const QTableWidget* grid, const QString& name) {
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0) && grid->item(r, 0)->text().mid(3) == name) return r;
  return -1;
}

QByteArray Content(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(Sessions, BrowserCellsExtractionAndExtractAll) {
  BurnThree();
  ASSERT_FALSE(HasFatalFailure());
  Burner().Compilation().ClearCompilation(65535, 8191);
  ASSERT_TRUE(Burner().ImportSession(3, Burner().RootDir()));
  TfrmTree browser(Burner(), &Window());
  QTableWidget* grid = browser.Grid();
  ASSERT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "File Name");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "File Size");
  const int notes = RowOf(grid, "notes.txt"), one = RowOf(grid, "One");
  ASSERT_GE(notes, 0);
  ASSERT_GE(one, 0);
  EXPECT_EQ(grid->item(notes, 0)->text(),
            QString::number(notes + 1).rightJustified(2) + " notes.txt");
  EXPECT_EQ(grid->item(notes, 1)->text(), "      100");
  EXPECT_EQ(grid->item(one, 1)->text(), " < DIR > ");

  // A folder is refused.
  browser.ExtractRow(one);
  EXPECT_EQ(prompter.Messages().last(), "You can not extract directory, One is a directory");

  // A file to the path given; the question starts with its name.
  QTemporaryDir out;
  const QString target = out.filePath("copy of notes.txt");
  prompter.Answer(target);
  browser.ExtractRow(notes);
  ASSERT_EQ(prompter.prompts.back().kind, TPrompt::TKind::Input);
  EXPECT_EQ(prompter.prompts.back().caption, "Extract File");
  EXPECT_EQ(prompter.prompts.back().text, "Enter Filename and Path");
  EXPECT_EQ(prompter.prompts.back().folder, "notes.txt");
  EXPECT_EQ(Content(target), Content(Source("s3/notes.txt")));

  // An existing file is replaced only when the user says so, and nothing is left beside it.
  QFile::remove(target);
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  prompter.Answer(target);
  prompter.Answer(QMessageBox::No);
  browser.ExtractRow(notes);
  EXPECT_EQ(Content(target), "mine");
  prompter.Answer(target);
  prompter.Answer(QMessageBox::Yes);
  browser.ExtractRow(notes);
  EXPECT_EQ(Content(target), Content(Source("s3/notes.txt")));
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"copy of notes.txt"});

  // A destination that cannot be created: the system's reason, nothing written.
  prompter.Answer(out.filePath("no such folder/notes.txt"));
  browser.ExtractRow(notes);
  EXPECT_TRUE(prompter.Messages().last().startsWith("Cannot create "))
      << prompter.Messages().last().toStdString();
  EXPECT_FALSE(QFileInfo::exists(out.filePath("no such folder")));

  // Extract all: every file of the grid (no folder) into the folder chosen.
  QTemporaryDir all;
  prompter.Answer(all.path());
  browser.StatusBar()->click();
  ASSERT_EQ(prompter.prompts.back().kind, TPrompt::TKind::Folder);
  EXPECT_EQ(prompter.prompts.back().folder, QDir::homePath());
  EXPECT_EQ(QDir(all.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"notes.txt"});
  EXPECT_EQ(Content(all.filePath("notes.txt")), Content(Source("s3/notes.txt")));

  // In a folder of several files; an existing one is asked about, and Cancel stops.
  browser.Tree()->setCurrentItem(browser.Tree()->topLevelItem(0)->child(0));
  ASSERT_EQ(browser.Tree()->currentItem()->text(0), "One");
  QTemporaryDir again;
  {
    QFile f(again.filePath("added.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  prompter.Answer(again.path());
  prompter.Answer(QMessageBox::No);  // keep added.txt, go on with the rest
  browser.ExtractAll();
  QStringList files = QDir(again.path()).entryList(QDir::Files);
  files.sort();
  EXPECT_EQ(files, QStringList({"added.txt", "big.bin", "readme.txt"}));
  EXPECT_EQ(Content(again.filePath("added.txt")), "keep");
  EXPECT_EQ(Content(again.filePath("readme.txt")), Content(Source("s1/One/readme.txt")));
  EXPECT_EQ(QFileInfo(again.filePath("big.bin")).size(), 3 << 20);
  EXPECT_TRUE(browser.StatusBar()->text().startsWith("2 file(s) extracted"))
      << browser.StatusBar()->text().toStdString();
}

// A drive without a disc says so, and whether its tray is open; the line opens nothing.
TEST_F(Sessions, NoDiscGivesOneLineThatSaysWhy) {
  const std::pair<QStringList, QString> cases[] = {
      {{"eject", "--drive", "1"}, "     There is no disc in the drive"},
      {{"eject", "--drive", "1", "--open"}, "     The tray is open: there is no disc in the drive"},
  };
  for (const auto& [command, line] : cases) {
    SCOPED_TRACE(line.toStdString());
    int code = -1;
    Vrec(command, &code);
    ASSERT_EQ(code, 0);
    Writer().SelectDevice(Writer().DeviceList().at(kCdDrive));
    // The engine with the fast clock: the window waits for the drive before it gives up.
    TfrmSessions window(Writer(), &Window());
    int browsers = 0;
    window.ShowBrowser = [&](TDiscBurner&) { ++browsers; };
    window.Fill();
    EXPECT_EQ(Lines(window.List()), QStringList{line});
    EXPECT_EQ(window.MediumLabel()->text(), "");
    window.List()->setCurrentRow(0);
    window.OpenSession();
    EXPECT_EQ(browsers, 0);
    EXPECT_TRUE(prompter.Messages().isEmpty());
  }
}

}  // namespace
}  // namespace melvaro::test
