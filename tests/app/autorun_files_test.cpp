// The autorun files of a data disc and the icon preview of the Preference page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "job_fixture.h"
#include "main/burning_list.h"
#include "winicon/ico_file.h"
#include "winicon/test_program.h"

namespace melvaro {
namespace {

using test::JobTest;

// Bytes copies a byte vector into a QByteArray, casting the length to qsizetype, so encoder output
// can be written with QFile.
QByteArray Bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Span only views the QByteArray's bytes without copying them, so it stays valid just while the
// array lives unchanged.
std::span<const uint8_t> Span(const QByteArray& b) {
  return {reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())};
}

// Each test gets an MP3 disc task with a data-disc job and a temporary folder of four input files;
// Temp names files in the form's temp folder, where the autorun files are written, and ListPaths
// reads what was added to the list.
class AutorunTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // When the base fixture skips the test, nothing below may touch the window.
    if (IsSkipped()) return;
    ASSERT_TRUE(files.isValid());
    Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro"));
    Form().PrepareJob(TJobKind::DataDisc);
    // A program with a red 32 x 32 icon, one without icons, a bitmap and an icon file.
    const auto ico = winicon::IconFile(32, 32, std::vector<uint32_t>(1024, 0xFFFF0000u));
    // In a one-image icon file the first 22 bytes are the 6-byte directory header and one 16-byte
    // entry, so the rest is the bare image that a program's icon resource holds.
    const std::vector<uint8_t> image(ico.begin() + 22, ico.end());
    // setup.exe carries that red image as its only icon, while plain.exe has no icons, which is
    // what the "contains no icon" message needs.
    Write(QStringLiteral("setup.exe"), Bytes(test::TestProgram({{32, 32, image}})));
    Write(QStringLiteral("plain.exe"), Bytes(test::TestProgram({})));
    Write(QStringLiteral("own.ico"), Bytes(ico));
    // The bitmap is 64 x 48 and solid blue, so the bitmap test can see that it is resized to a
    // square 32 x 32 icon while keeping its colour.
    QImage bitmap(64, 48, QImage::Format_RGB32);
    bitmap.fill(QColor(0, 0, 255));
    ASSERT_TRUE(bitmap.save(files.filePath(QStringLiteral("picture.bmp")), "BMP"));
  }
  // A failed open stops this helper and marks the test failed.
  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QString Temp(const QString& name) { return Form().TempFolder() + QLatin1Char('/') + name; }
  // A missing file reads as an empty array, so a comparison of its contents fails instead of
  // crashing.
  QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Column 0 of each row in Clbox holds the path of a file the job adds to the disc.
  QStringList ListPaths() {
    QStringList paths;
    for (int row = 0; row < Window().Clbox()->rowCount(); ++row)
      paths << Window().Clbox()->Cells(row).value(0);
    return paths;
  }
  // The path need not exist; MissingFilesStopTheStart passes gone.exe.
  void UseProgram(const QString& name) {
    Form().Ui().chkAutoRun->setChecked(true);
    Form().Ui().edtAutoRun->setText(files.filePath(name));
  }

  QTemporaryDir files;
};

// With nothing chosen, writing still succeeds but creates no autorun.inf, adds no rows and leaves
// IconFile empty.
TEST_F(AutorunTest, NothingChosenWritesNothing) {
  ASSERT_TRUE(Form().WriteAutorunFiles());
  EXPECT_FALSE(QFile::exists(Temp(QStringLiteral("autorun.inf"))));
  EXPECT_TRUE(ListPaths().isEmpty());
  EXPECT_TRUE(Form().IconFile.isEmpty());
}

// The inf names the program by its bare file name with icon index 0, no icon.ico is made, and the
// list gets the program before the inf.
TEST_F(AutorunTest, ProgramWithItsOwnIcon) {
  UseProgram(QStringLiteral("setup.exe"));
  Form().Ui().rdbAutoIcon->setChecked(true);
  const QImage preview = Form().PreviewIcon();
  ASSERT_FALSE(preview.isNull());
  EXPECT_EQ(preview.size(), QSize(32, 32));
  EXPECT_EQ(preview.pixelColor(16, 16), QColor(255, 0, 0));
  EXPECT_FALSE(Form().Ui().imgIcon->pixmap().isNull());
  ASSERT_TRUE(Form().WriteAutorunFiles());
  EXPECT_EQ(Read(Temp(QStringLiteral("autorun.inf"))),
            QByteArray("[AutoRun]\r\nOPEN=setup.exe\r\nICON=setup.exe, 0\r\n"));
  EXPECT_EQ(ListPaths(), (QStringList{files.filePath(QStringLiteral("setup.exe")),
                                      Temp(QStringLiteral("autorun.inf"))}));
  EXPECT_FALSE(QFile::exists(Temp(QStringLiteral("icon.ico"))));
}

// With the box unticked the OPEN line goes and the program is not listed, yet the ICON line still
// refers to setup.exe.
TEST_F(AutorunTest, UncheckingTheProgramKeepsOnlyTheIconLine) {
  UseProgram(QStringLiteral("setup.exe"));
  Form().Ui().rdbAutoIcon->setChecked(true);
  Form().Ui().chkAutoRun->setChecked(false);
  ASSERT_TRUE(Form().WriteAutorunFiles());
  EXPECT_EQ(Read(Temp(QStringLiteral("autorun.inf"))),
            QByteArray("[AutoRun]\r\nICON=setup.exe, 0\r\n"));
  EXPECT_EQ(ListPaths(), QStringList{Temp(QStringLiteral("autorun.inf"))});
}

// The ICON line names icon.ico relative to the disc root, while IconFile holds its full temp path;
// icon.ico is listed before autorun.inf.
TEST_F(AutorunTest, ABitmapBecomesARealIcon) {
  Form().Ui().rdbCustom->setChecked(true);
  EXPECT_TRUE(Form().Ui().edtIcon->isEnabled());
  prompter.Answer(files.filePath(QStringLiteral("picture.bmp")));
  Form().Ui().btnIcon->click();
  EXPECT_EQ(prompter.prompts.back().filter,
            QtFileFilter(QStringLiteral("*.ico ; *.bmp|*.ico;*.bmp")));
  EXPECT_EQ(Form().PreviewIcon().size(), QSize(32, 32));
  ASSERT_TRUE(Form().WriteAutorunFiles());
  const QByteArray icon = Read(Temp(QStringLiteral("icon.ico")));
  EXPECT_TRUE(winicon::LooksLikeIconFile(Span(icon)));
  const QImage read = QImage::fromData(icon, "ICO");
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.size(), QSize(32, 32));
  EXPECT_EQ(read.pixelColor(5, 5), QColor(0, 0, 255));
  EXPECT_EQ(Read(Temp(QStringLiteral("autorun.inf"))),
            QByteArray("[AutoRun]\r\nICON=icon.ico\r\n"));
  EXPECT_EQ(Form().IconFile, Temp(QStringLiteral("icon.ico")));
  EXPECT_EQ(ListPaths(),
            (QStringList{Temp(QStringLiteral("icon.ico")), Temp(QStringLiteral("autorun.inf"))}));
}

// An .ico file is copied byte for byte rather than converted.
TEST_F(AutorunTest, AnIconFileGoesAsItIs) {
  Form().Ui().rdbCustom->setChecked(true);
  Form().Ui().edtIcon->setText(files.filePath(QStringLiteral("own.ico")));
  EXPECT_TRUE(Form().PreviewIsIcon());
  ASSERT_TRUE(Form().WriteAutorunFiles());
  EXPECT_EQ(Read(Temp(QStringLiteral("icon.ico"))),
            Read(files.filePath(QStringLiteral("own.ico"))));
  EXPECT_EQ(Read(Temp(QStringLiteral("autorun.inf"))),
            QByteArray("[AutoRun]\r\nICON=icon.ico\r\n"));
}

// Each missing file makes WriteAutorunFiles return false after an Information message, so the
// second failure's text is message 1, and nothing is written or listed.
TEST_F(AutorunTest, MissingFilesStopTheStart) {
  UseProgram(QStringLiteral("gone.exe"));
  EXPECT_FALSE(Form().WriteAutorunFiles());
  EXPECT_EQ(prompter.Messages().value(0),
            QStringLiteral("The Auto-Run Execute File you enter does not exists."));
  Form().Ui().chkAutoRun->setChecked(false);
  Form().Ui().rdbCustom->setChecked(true);
  Form().Ui().edtIcon->setText(files.filePath(QStringLiteral("gone.ico")));
  EXPECT_TRUE(Form().PreviewIcon().isNull());
  EXPECT_FALSE(Form().WriteAutorunFiles());
  EXPECT_EQ(prompter.Messages().value(1),
            QStringLiteral("The icon file you enter does not exists."));
  EXPECT_EQ(prompter.prompts[1].caption, QStringLiteral("Information"));
  EXPECT_TRUE(ListPaths().isEmpty());
  EXPECT_FALSE(QFile::exists(Temp(QStringLiteral("autorun.inf"))));
}

// Without a program, or with a program that has no icon, a message appears; only the first case
// falls back to Blank, so a later program with an icon is previewed at once.
TEST_F(AutorunTest, ProgramIconChoiceNeedsAProgramWithAnIcon) {
  Form().Ui().rdbAutoIcon->setChecked(true);
  EXPECT_EQ(prompter.Messages().value(0),
            QStringLiteral("Please enter Auto-Run Execute File first."));
  EXPECT_TRUE(Form().Ui().rdbBlank->isChecked());
  UseProgram(QStringLiteral("plain.exe"));
  Form().Ui().rdbAutoIcon->setChecked(true);
  EXPECT_EQ(prompter.Messages().value(1),
            QStringLiteral("The Auto-Run Execute File contains no icon."));
  EXPECT_TRUE(Form().PreviewIcon().isNull());
  // Another program while the choice stands: its icon is shown.
  Form().Ui().edtAutoRun->setText(files.filePath(QStringLiteral("setup.exe")));
  EXPECT_FALSE(Form().PreviewIcon().isNull());
  Form().Ui().rdbBlank->setChecked(true);
  EXPECT_TRUE(Form().PreviewIcon().isNull());
  EXPECT_FALSE(Form().Ui().edtIcon->isEnabled());
}

}  // namespace
}  // namespace melvaro
