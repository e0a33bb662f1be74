// The file information dialog on MP3 files made by lame (CBR, VBR with a Xing header,
// MPEG-2, mono) and on WAV files; the tag updated and deleted, then read back by an
// independent reader (eyeD3); a file that cannot be written; the main window's command.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include "audio/id3v1_tag.h"
#include "main/burning_list.h"
#include "main/view_commands.h"
#include "main_window_fixture.h"
#include "views/file_info_form.h"
#include "views/value_label.h"

namespace melvaro::test {
namespace {

// A WAV file of two seconds of noise, and MP3 files lame makes of it; shared by the
// tests of one process.
class TSamples {
 public:
  // Built on first use and kept until the process ends, so the noise file and each lame run are
  // shared by every test in the process.
  static TSamples& Get() {
    static TSamples samples;
    return samples;
  }
  QString Wav() const { return folder_.filePath("noise.wav"); }
  // lame's MP3 for `arguments`, made once.
  QString Mp3(const QString& name, const QStringList& arguments) {
    // The file name is the cache key: a later call with the same name gets the first file,
    // whatever arguments it passes. That is why differently encoded samples use different names.
    const QString path = folder_.filePath(name);
    if (!QFileInfo::exists(path)) {
      QProcess lame;
      lame.start("lame", QStringList{"--quiet"} + arguments + QStringList{Wav(), path});
      // A failed or timed-out lame run is only reported. The path is still returned, so the test
      // that loads it fails there.
      lame.waitForFinished(60000);
      EXPECT_EQ(lame.exitCode(), 0) << "lame " << arguments.join(' ').toStdString();
    }
    return path;
  }

 private:
  TSamples() {
    // Two seconds of 16-bit stereo at 44100 Hz: 44100 × 4 bytes per frame × 2 = 352800 data bytes.
    const uint32_t rate = 44100, bytes = rate * 4 * 2;
    QByteArray h("RIFF");
    auto le32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) h.append(static_cast<char>(v >> (8 * i)));
    };
    auto le16 = [&](uint16_t v) {
      h.append(static_cast<char>(v)).append(static_cast<char>(v >> 8));
    };
    // The RIFF size counts everything after its own field: "WAVE" (4 bytes), the fmt chunk (24)
    // and the data header (8), 36 bytes in all, plus the samples. The whole file is 44 + 352800 =
    // 352844 bytes, the size WavLayout asserts.
    le32(36 + bytes);
    h.append("WAVEfmt ");
    // The fmt chunk holds, in order: length 16, PCM format 1, two channels, the sample rate, a
    // byte rate of 44100 × 4 = 176400, blocks of 4 bytes and 16 bits per sample.
    le32(16), le16(1), le16(2), le32(rate), le32(rate * 4), le16(4), le16(16);
    h.append("data");
    le32(bytes);
    // A linear congruential generator with a fixed seed, so the noise is the same on every run,
    // and so is every MP3 lame makes of it. Each byte takes bits 16 to 23 of the state.
    uint32_t x = 12345;
    for (uint32_t i = 0; i < bytes; ++i) {
      x = x * 1103515245 + 12345;
      h.append(static_cast<char>(x >> 16));
    }
    // folder_ is already built here, since members are constructed before the constructor body
    // runs. A failed open leaves no WAV, and the lame runs then fail.
    QFile f(Wav());
    if (f.open(QIODevice::WriteOnly)) f.write(h);
  }
  QTemporaryDir folder_;
};

QByteArray Bytes(const QString& path) {
  QFile f(path);
  // An unreadable file yields an empty array, which compares unequal to any non-empty content.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// eyeD3's reading of the file's ID3v1 tag.
QString EyeD3(const QString& path) {
  QProcess p;
  p.start("eyeD3", {"--no-color", "-1", path});
  p.waitForFinished(60000);
  // Only standard output is kept. A missing tool gives an empty string, and the contains checks
  // then fail.
  return QString::fromUtf8(p.readAllStandardOutput());
}

// id3v2's reading of it.
QString Id3v2(const QString& path) {
  QProcess p;
  p.start("id3v2", {"-l", path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class FileInfo : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ASSERT_TRUE(work_.isValid());
  }
  // A copy of a sample that the test may change.
  QString Copy(const QString& sample, const QString& name) {
    // Any earlier copy is removed first because QFile::copy does not overwrite an existing file.
    // The owner then gets read and write, so the form can change the copy whatever the sample's
    // mode.
    const QString path = work_.filePath(name);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(sample, path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  // Finds the label by its object name in the loaded form.
  QString Text(const char* label) { return form.Label(label)->text(); }

  TScriptedPrompter prompter;
  TFileInfoForm form;
  QTemporaryDir work_;
};

struct TMp3Case {
  const char* name;
  QStringList lame;
  const char* version;
  const char* parameters;  // the beginning of the parameters line
  bool vbr;
};

TEST_F(FileInfo, Mp3FilesMadeByLame) {
  // An empty parameters prefix matches any line, which suits the VBR case. The MPEG-2 prefix stops
  // before the channel mode, which its arguments do not set.
  const TMp3Case cases[] = {
      {"cbr", {"-b", "128"}, "MPEG 1.0 layer III", "128 kbps, 44100 Hz, Joint Stereo", false},
      {"vbr", {"-V", "4"}, "MPEG 1.0 layer III", "", true},
      {"mpeg2",
       {"-b", "64", "--resample", "22.05"},
       "MPEG 2.0 layer III",
       "64 kbps, 22050 Hz, ",
       false},
      {"mono", {"-m", "m", "-b", "96"}, "MPEG 1.0 layer III", "96 kbps, 44100 Hz, Mono  ", false},
  };
  for (const TMp3Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = TSamples::Get().Mp3(QString(c.name) + ".mp3", c.lame);
    // The second argument is the duration text the caller already has; every case expects it back
    // as "0:00:02 (2 seconds)".
    ASSERT_TRUE(form.Load(path, "0:00:02"));
    EXPECT_TRUE(form.Mp3Layout());
    EXPECT_FALSE(form.MpegGroup()->isHidden());
    EXPECT_FALSE(form.Id3Group()->isHidden());
    EXPECT_TRUE(form.WavGroup()->isHidden());
    EXPECT_EQ(Text("lFileName"), path);
    EXPECT_EQ(Text("lVersion"), c.version);
    EXPECT_EQ(Text("lFlags"), "(Sync, No CRC, No Copyright, Original)");
    EXPECT_TRUE(Text("lParameters").startsWith(c.parameters)) << Text("lParameters").toStdString();
    EXPECT_EQ(Text("lDuration"), "0:00:02 (2 seconds)");
    EXPECT_TRUE(Text("lInternal").startsWith("Frame len=")) << Text("lInternal").toStdString();
    EXPECT_EQ(form.AudioInfo().Vbr(), c.vbr);
    // Every sample is expected untagged, so the genre list starts with nothing selected and the
    // track at 0.
    EXPECT_EQ(Text("lTagStatus"), "ID3v1 tag not found. You may add new one");
    EXPECT_EQ(form.GenreList()->currentIndex(), -1);
    EXPECT_EQ(form.TrackBox()->value(), 0);
  }
  // The CBR frame: 144 × 128000 / 44100 = 417 bytes, 418 with padding.
  const QString cbr = TSamples::Get().Mp3("cbr.mp3", {"-b", "128"});
  ASSERT_TRUE(form.Load(cbr, ""));
  const int frameLength = form.AudioInfo().Header().FrameLength();
  // The first frame's padding bit decides between the two lengths.
  EXPECT_TRUE(frameLength == 417 || frameLength == 418) << frameLength;
  // The frame count is the whole file size divided by that one frame length, using integer
  // division.
  EXPECT_EQ(
      Text("lInternal"),
      QString("Frame len=%1, %2 frames").arg(frameLength).arg(QFileInfo(cbr).size() / frameLength));
}

TEST_F(FileInfo, AFileWithoutAValidFrameShowsQuestionMarks) {
  const QString path = work_.filePath("noise.mp3");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Bytes of 0x11 contain no frame sync, so no frame header is found and every MPEG label falls
  // back to question marks.
  f.write(QByteArray(20000, '\x11'));
  f.close();
  ASSERT_TRUE(form.Load(path, ""));
  for (const char* label : {"lDuration", "lVersion", "lFlags", "lParameters", "lInternal"})
    EXPECT_EQ(Text(label), "???") << label;
}

TEST_F(FileInfo, GenresSortedWithoutRegardToCase) {
  const QString path = TSamples::Get().Mp3("SONG.MP3", {"-b", "128"});
  ASSERT_TRUE(form.Load(path, ""));
  EXPECT_TRUE(form.Mp3Layout());  // the extension in capitals
  QComboBox* genres = form.GenreList();
  ASSERT_EQ(genres->count(), 148);
  QStringList names;
  for (int i = 0; i < genres->count(); ++i) {
    names << genres->itemText(i);
    // Each item's data is the genre number. The visible order therefore differs from the
    // numbering, and each name must still match its number.
    const std::string_view name = audio::GenreName(genres->itemData(i).toInt());
    EXPECT_EQ(genres->itemText(i).toStdString(), std::string(name));
  }
  QStringList sorted = names;
  // A stable sort without regard to case keeps names that differ only in case in their order. The
  // list therefore matches only if it is already in case-insensitive order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(names, sorted);
  EXPECT_FALSE(genres->isEditable());
}

TEST_F(FileInfo, UpdateWritesATagThatEyeD3ReadsAndDeleteTakesItOff) {
  const QString path = Copy(TSamples::Get().Mp3("cbr.mp3", {"-b", "128"}), "song.mp3");
  const QByteArray original = Bytes(path);
  ASSERT_TRUE(form.Load(path, ""));
  form.Edit("edTitle")->setText("Paper Boats");
  form.Edit("edArtist")->setText("Nora Vale");
  form.Edit("edAlbum")->setText("Harbour Lights");
  form.Edit("edYear")->setText("2024");
  form.Edit("edComment")->setText("first take");
  form.GenreList()->setCurrentIndex(form.GenreList()->findText("Jazz"));
  form.TrackBox()->setValue(7);

  // No: nothing written.
  prompter.Answer(QMessageBox::No);
  form.UpdateTag();
  // Answering No leaves the file byte for byte as it was.
  EXPECT_EQ(Bytes(path), original);
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].caption, "ID3 tag update");
  EXPECT_EQ(prompter.prompts[0].text, "Update the ID3 tag?");
  EXPECT_EQ(prompter.prompts[0].buttons, QMessageBox::Yes | QMessageBox::No);

  prompter.Answer(QMessageBox::Yes);
  form.findChild<QPushButton*>("btnUpdate")->click();
  QByteArray tagged = Bytes(path);
  // An ID3v1 tag is a fixed 128-byte block at the end of the file, and the bytes before it stay
  // the original audio.
  ASSERT_EQ(tagged.size(), original.size() + 128);
  EXPECT_EQ(tagged.left(original.size()), original);
  QString read = EyeD3(path);
  EXPECT_TRUE(read.contains("title: Paper Boats")) << read.toStdString();
  EXPECT_TRUE(read.contains("artist: Nora Vale")) << read.toStdString();
  EXPECT_TRUE(read.contains("album: Harbour Lights")) << read.toStdString();
  EXPECT_TRUE(read.contains("2024")) << read.toStdString();
  EXPECT_TRUE(read.contains("first take")) << read.toStdString();
  EXPECT_TRUE(read.contains(QRegularExpression("track: 7\\s+genre: Jazz \\(id 8\\)")))
      << read.toStdString();
  // With a track number set, the tag is reported as version 1.1.
  EXPECT_EQ(Text("lTagStatus"), "Found ID3v1.1 tag");
  EXPECT_EQ(form.GenreList()->currentText(), "Jazz");

  // Delete: the question, then the file as it was.
  prompter.Answer(QMessageBox::No);
  form.DeleteTag();
  // Answering No again leaves the tag in place.
  EXPECT_EQ(Bytes(path).size(), original.size() + 128);
  prompter.Answer(QMessageBox::Yes);
  form.findChild<QPushButton*>("btnDeleteID3")->click();
  EXPECT_EQ(prompter.prompts.back().caption, "ID3 tag DELETE !");
  EXPECT_EQ(prompter.prompts.back().text, "Delete ID3 tag from file ?");
  // Deleting cuts the 128 bytes off, giving back the exact original, and the form clears its
  // fields.
  EXPECT_EQ(Bytes(path), original);
  EXPECT_EQ(Text("lTagStatus"), "ID3v1 tag not found. You may add new one");
  EXPECT_EQ(form.Edit("edTitle")->text(), "");
  // A second reader confirms that no tag remains.
  EXPECT_TRUE(Id3v2(path).contains("No ID3 tag")) << Id3v2(path).toStdString();

  // A file without a tag, no genre, no track and a comment of 30 characters: genre 0 is
  // Blues, and the comment keeps its 30 characters; a track number then leaves it 28. A
  // second update replaces the tag in place.
  const QString second = Copy(TSamples::Get().Mp3("cbr.mp3", {"-b", "128"}), "second.mp3");
  ASSERT_TRUE(form.Load(second, ""));
  form.Edit("edTitle")->setText("Paper Boats");
  form.Edit("edComment")->setText("123456789012345678901234567890");
  prompter.Answer(QMessageBox::Yes);
  form.UpdateTag();
  ASSERT_EQ(Bytes(second).size(), original.size() + 128);
  read = Id3v2(second);
  EXPECT_TRUE(read.contains("Genre: Blues (0)")) << read.toStdString();
  EXPECT_TRUE(read.contains("Comment: 123456789012345678901234567890")) << read.toStdString();
  EXPECT_EQ(Text("lTagStatus"), "Found ID3v1 tag");
  EXPECT_EQ(form.GenreList()->currentText(), "Blues");
  form.TrackBox()->setValue(3);
  prompter.Answer(QMessageBox::Yes);
  form.UpdateTag();
  // The size is unchanged after the second update, so the tag was written over the old one rather
  // than appended.
  ASSERT_EQ(Bytes(second).size(), original.size() + 128);
  read = Id3v2(second);
  EXPECT_TRUE(read.contains(QRegularExpression("Comment: 1234567890123456789012345678 +Track: 3")))
      << read.toStdString();
  // The form shows the comment cut to the 28 characters the tag now holds.
  EXPECT_EQ(form.Edit("edComment")->text(), "1234567890123456789012345678");
}

// Sets or clears the immutable attribute: a file even root cannot change.
bool SetImmutable(const QString& path, bool on) {
  const int fd = open(path.toLocal8Bit().constData(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // The set is skipped when the get failed, so unread flags are never written back. Changing the
  // immutable flag needs the CAP_LINUX_IMMUTABLE capability; without it the call fails and this
  // returns false.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

TEST_F(FileInfo, AReadOnlyFileIsLeftAsItIs) {
  const QString path = Copy(TSamples::Get().Mp3("mono.mp3", {"-m", "m", "-b", "96"}), "ro.mp3");
  // Read-only for everyone first; the probe below checks whether that alone stops writes.
  QFile(path).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  {
    QFile probe(path);
    if (probe.open(QIODevice::ReadWrite)) {
      // Permissions do not stop this user (root): make the file immutable instead.
      probe.close();
      // Skipped when the flag cannot be set either, since then neither way would stop the writes.
      if (!SetImmutable(path, true)) GTEST_SKIP() << "no way to make a file read-only here";
    }
  }
  const QByteArray original = Bytes(path);
  ASSERT_TRUE(form.Load(path, ""));
  form.Edit("edTitle")->setText("Lanterns");
  prompter.Answer(QMessageBox::Yes);
  form.UpdateTag();
  prompter.Answer(QMessageBox::Yes);
  form.DeleteTag();
  // The file is made writable again before any assertion, so a failing check still leaves a file
  // the temporary folder can remove.
  SetImmutable(path, false);
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QStringList messages = prompter.Messages();
  // Each call asks first and then reports that it could not open the file, so the questions are at
  // 0 and 2 and the errors at 1 and 3.
  ASSERT_EQ(messages.size(), 4);  // two questions, two errors
  EXPECT_TRUE(messages[1].startsWith("cannot open " + path)) << messages[1].toStdString();
  EXPECT_TRUE(messages[3].startsWith("cannot open " + path)) << messages[3].toStdString();
  EXPECT_EQ(prompter.prompts[1].caption, "Information");
  EXPECT_EQ(Bytes(path), original);
}

TEST_F(FileInfo, WavLayout) {
  const QString wav = TSamples::Get().Wav();
  ASSERT_TRUE(form.Load(wav, "0:00:02"));
  EXPECT_FALSE(form.Mp3Layout());
  EXPECT_TRUE(form.MpegGroup()->isHidden());
  EXPECT_TRUE(form.Id3Group()->isHidden());
  EXPECT_FALSE(form.WavGroup()->isHidden());
  EXPECT_EQ(Text("lWavFileName"), "noise.wav");
  EXPECT_EQ(Text("lWavLocation"), QFileInfo(wav).absolutePath() + "/");
  const qint64 size = QFileInfo(wav).size();
  // 44 header bytes plus 352800 sample bytes, as the sample builder writes them.
  ASSERT_EQ(size, 352844);
  const QLocale locale;
  EXPECT_EQ(Text("lWavFileSize"),
            locale.toString(size) + " Byte (" + locale.toString(344.6, 'f', 1) + "KB)");
  EXPECT_EQ(Text("lWavTime"), "0:00:02");
  EXPECT_TRUE(prompter.prompts.empty());

  // A file that cannot be opened: the system's reason.
  EXPECT_FALSE(form.Load(work_.filePath("gone.wav"), ""));
  ASSERT_EQ(prompter.Messages().size(), 1);
  EXPECT_TRUE(prompter.Messages()[0].startsWith("Cannot open "))
      << prompter.Messages()[0].toStdString();
}

// What a screen reader hears of a control: the name the accessibility layer reports.
QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  // A widget without an accessibility interface gives an empty name.
  return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(FileInfo, EveryValueIsNamedByItsCaptionAndTheValue) {
  struct TCase {
    const char* label;
    const char* caption;
  };
  const QString mp3 = TSamples::Get().Mp3("cbr.mp3", {"-b", "128"});
  ASSERT_TRUE(form.Load(mp3, ""));
  for (const TCase& c : {TCase{"lFileName", "File Name:"},
                         {"lDuration", "Duration:"},
                         {"lVersion", "Version:"},
                         {"lFlags", "Flags:"},
                         {"lParameters", "Parameters:"},
                         {"lInternal", "Internal:"},
                         {"lTagStatus", "Tag:"}}) {
    ASSERT_FALSE(Text(c.label).isEmpty()) << c.label;
    // The expected name is the caption, one space, then the current value.
    EXPECT_EQ(AccessibleName(form.Label(c.label)), c.caption + (" " + Text(c.label))) << c.label;
  }
  EXPECT_EQ(AccessibleName(form.Label("lDuration")), "Duration: 0:00:02 (2 seconds)");
  ASSERT_TRUE(form.Load(TSamples::Get().Wav(), "0:00:02"));
  for (const TCase& c : {TCase{"lWavFileName", "File Name:"},
                         {"lWavLocation", "Location:"},
                         {"lWavFileSize", "File Size:"},
                         {"lWavTime", "Time (Hour : Minute : Second):"}})
    EXPECT_EQ(AccessibleName(form.Label(c.label)), c.caption + (" " + Text(c.label))) << c.label;
  EXPECT_EQ(AccessibleName(form.Label("lWavFileName")), "File Name: noise.wav");
}

TEST(ValueLabel, TheNameIsTheCaptionWithoutItsPaddingAndTheValue) {
  struct TCase {
    const char* caption;
    const char* value;
    const char* name;
  };
  // The cases show the rule: spaces before the colon are dropped, a caption without a colon gets
  // one, and an empty value leaves the caption alone.
  for (const TCase& c : {TCase{"Duration:", "0:03:05", "Duration: 0:03:05"},
                         {"Medium  :", "DVD+R", "Medium: DVD+R"},
                         {"Used Space  :", "12 MB", "Used Space: 12 MB"},
                         {"Tag", "Found ID3v1 tag", "Tag: Found ID3v1 tag"},
                         {"Duration:", "", "Duration:"}}) {
    EXPECT_EQ(TValueLabel::AccessibleText(c.caption, c.value), c.name);
    // A label with no parent widget, built here only for its text and accessible name.
    TValueLabel label(c.caption, "lValue", nullptr);
    label.SetValue(c.value);
    EXPECT_EQ(label.text(), c.value);
    EXPECT_EQ(AccessibleName(&label), c.name);
  }
}

// The main window's Info command: the dialog for the selected row, the window disabled
// until the dialog closes.
class FileInfoCommand : public MainWindowTest {};

TEST_F(FileInfoCommand, ShowsTheSelectedFileAndDisablesTheMainWindow) {
  InstallViewCommands(Window());
  TFileInfoForm* dialog = FileInfoForm(Window());
  ASSERT_NE(dialog, nullptr);
  Window().PrepareTask(TTask::AudioCd, "Audio");
  const QString mp3 = TSamples::Get().Mp3("cbr.mp3", {"-b", "128"});
  // Because of the order they are added in, row 0 is the WAV and row 1 the MP3.
  Window().AddTracks({TSamples::Get().Wav(), mp3});
  // Nothing selected: nothing shown.
  Window().TrackBox()->clearSelection();
  // With no row selected, the command shows nothing.
  Window().OnFileInformation();
  EXPECT_FALSE(dialog->isVisible());

  Window().TrackBox()->selectRow(0);
  Window().OnFileInformation();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->Mp3Layout());
  EXPECT_FALSE(Window().isEnabled());
  // The dialog's time is the fourth column of the selected row, the same text the list shows.
  EXPECT_EQ(dialog->Label("lWavTime")->text(), Window().TrackBox()->Cells(0).value(3));
  dialog->findChild<QPushButton*>("btnClose")->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(Window().isEnabled());

  Window().TrackBox()->selectRow(1);
  Window().OnFileInformation();
  EXPECT_TRUE(dialog->Mp3Layout());
  EXPECT_EQ(dialog->Label("lFileName")->text(), mp3);
  // Closing the dialog directly re-enables the main window, just as the Close button does.
  dialog->close();
  EXPECT_TRUE(Window().isEnabled());
}

}  // namespace
}  // namespace melvaro::test
