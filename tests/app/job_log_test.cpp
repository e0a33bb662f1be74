// The job log: its lines and colours, the header, Save as RTF (read back by unrtf) and
// as text, Clear, Print; the progress timer's labels and bars on ticks given by hand;
// the speed list's entries.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <limits>

#include "job_fixture.h"
#include "jobs/speed_list.h"

namespace melvaro {
namespace {

using test::JobTest;

TEST(JobLogText, TimedLinesAndTimes) {
  EXPECT_EQ(TimedLogLine(QTime(14, 2, 7), QStringLiteral(" Drive is ready.")),
            QStringLiteral(">>> 14:02:07 Drive is ready."));
  const struct {
    int64_t seconds;
    const char* text;
  } times[] = {
      {0, "0:0:0"}, {59, "0:0:59"}, {3725, "1:2:5"}, {86399, "23:59:59"}, {90000, "25:0:0"}};
  for (const auto& t : times) EXPECT_EQ(JobTimeText(t.seconds), QString::fromLatin1(t.text));
}

TEST(JobLogText, RtfEscapesAndNamesEachColourOnce) {
  const QByteArray rtf = LogRtf({{QStringLiteral("a {b} \\c"), log_colour::Navy},
                                 {QStringLiteral("caf\u00e9"), log_colour::Red},
                                 {QStringLiteral("again"), log_colour::Navy}});
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red0\\green0\\blue128;\\red255\\green0\\blue0;}"));
  EXPECT_TRUE(rtf.contains("\\cf1 a \\{b\\} \\\\c\\par"));
  EXPECT_TRUE(rtf.contains("\\cf2 caf\\u233?\\par"));
  EXPECT_TRUE(rtf.contains("\\cf1 again\\par"));
  EXPECT_EQ(LogText({{QStringLiteral("one"), log_colour::Navy}, {QString(), log_colour::White}}),
            QByteArray("one\n\n"));
}

TEST_F(JobTest, LogLinesKeepTheirColoursAndTheHeaderComesFirst) {
  Window().setWindowTitle(QStringLiteral("Melvaro - Burn MP3 disc"));
  Form().AddLogLine(QStringLiteral("old"), log_colour::Red);
  Form().WriteJobHeader(QStringLiteral(" Initialize ASPI successfully."));
  Form().AddLogLine(QString(), log_colour::White);
  const QStringList texts = LogTexts();
  ASSERT_EQ(texts.size(), 7);
  EXPECT_EQ(texts[0], QStringLiteral(">>> Melvaro - Burn MP3 disc"));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral(">>> ")));
  EXPECT_EQ(texts[4], QStringLiteral(">>> 14:02:07 Initialize ASPI successfully."));
  EXPECT_EQ(texts[5], QStringLiteral(">>> 14:02:07 Drive is ready."));
  EXPECT_EQ(texts[6], QString());
  // The rich-text control shows the same lines in the same colours.
  const QTextDocument* document = Form().Ui().memo1->document();
  ASSERT_EQ(document->blockCount(), 7);
  const QColor colours[] = {log_colour::Navy, log_colour::Navy,  log_colour::Navy,
                            log_colour::Navy, log_colour::Green, log_colour::Green,
                            log_colour::White};
  for (int i = 0; i < 7; ++i) {
    const QTextBlock block = document->findBlockByNumber(i);
    EXPECT_EQ(block.text(), texts[i]);
    if (i < 6) {
      EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), colours[i]) << i;
    }
  }
  Form().Ui().btnClear->click();
  EXPECT_TRUE(Form().LogLines().isEmpty());
  EXPECT_TRUE(Form().Ui().memo1->toPlainText().isEmpty());
}

TEST_F(JobTest, SaveWritesRichTextOrPlainTextByTheExtension) {
  QTemporaryDir out;
  Form().AddLogLine(QStringLiteral(">>> Header"), log_colour::Navy);
  Form().AddLogLine(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done with error"),
                    log_colour::Red);
  // ".TXT" in any case is plain text.
  prompter.Answer(out.filePath(QStringLiteral("log.TXT")));
  Form().Ui().btnSave->click();
  QFile text(out.filePath(QStringLiteral("log.TXT")));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_EQ(text.readAll(),
            QByteArray(">>> Header\n>>> 14:02:07 Burn MP3 CD Process done with error\n"));
  // Without an extension: ".rtf".
  prompter.Answer(out.filePath(QStringLiteral("log")));
  Form().Ui().btnSave->click();
  const QString rtf = out.filePath(QStringLiteral("log.rtf"));
  ASSERT_TRUE(QFile::exists(rtf));
  QProcess unrtf;
  unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), rtf});
  ASSERT_TRUE(unrtf.waitForFinished(30000));
  ASSERT_EQ(unrtf.exitCode(), 0);
  const QString html = QString::fromUtf8(unrtf.readAllStandardOutput()).toLower();
  EXPECT_TRUE(html.contains(QStringLiteral("&gt;&gt;&gt; header")));
  EXPECT_TRUE(html.contains(QStringLiteral("process done with error")));
  EXPECT_TRUE(html.contains(QStringLiteral("#000080"))) << html.toStdString();  // navy
  EXPECT_TRUE(html.contains(QStringLiteral("#ff0000"))) << html.toStdString();  // red
  // A file that cannot be written is reported, and the folder keeps no half file.
  prompter.Answer(out.filePath(QStringLiteral("missing/log.rtf")));
  Form().Ui().btnSave->click();
  EXPECT_EQ(prompter.prompts.back().caption, QStringLiteral("Information"));
  EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("missing/log.rtf"))));
}

TEST_F(JobTest, PrintPrintsTheLogWhenThePrinterIsChosen) {
  QTemporaryDir out;
  const QString pdf = out.filePath(QStringLiteral("log.pdf"));
  Form().AddLogLine(QStringLiteral(">>> Header"), log_colour::Navy);
  int asked = 0;
  Form().ChoosePrinter = [&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return asked > 1;  // the first time the user cancels
  };
  Form().Ui().btnPrint->click();
  EXPECT_FALSE(QFile::exists(pdf));
  Form().Ui().btnPrint->click();
  EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(JobTest, ProgressTimerFeedsTheLabelsAndBars) {
  Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro"));
  const auto& ui = Form().Ui();
  Form().Job().ElapsedSeconds = 0;
  Form().Job().RemainingSeconds = 17;
  ui.pcd->setMaximum(1000);
  ui.pHBuf->setMaximum(0);
  // No bytes written yet: 0 % and the remaining time left as it was.
  Form().UpdateProgress();
  EXPECT_EQ(LogTexts(), QStringList{QStringLiteral(">>> 14:02:07 Start burning.")});
  EXPECT_EQ(Form().Job().ElapsedSeconds, 1);
  EXPECT_EQ(ui.labProgress->text(), QStringLiteral("0%"));
  EXPECT_EQ(ui.labFinished->text(), QStringLiteral("0.00 MB"));
  EXPECT_EQ(ui.labElapse->text(), QStringLiteral("0:0:1"));
  EXPECT_EQ(ui.labRemain->text(), QStringLiteral("0:0:17"));
  EXPECT_EQ(ui.pBuf->toolTip(), QStringLiteral("0%"));
  // The timer ticks only while active; the line comes once.
  ticker->Start();
  ticker->Tick();
  ticker->Stop();
  ticker->Tick();
  EXPECT_EQ(Form().Job().ElapsedSeconds, 2);
  EXPECT_EQ(LogTexts().size(), 1);
}

TEST_F(JobTest, AudioProgressOfTheTracks) {
  Window().SetMode(TForm1::AudioCd);
  Form().PrepareJob(TJobKind::AudioCd);
  const auto& ui = Form().Ui();
  TJobState& job = Form().Job();
  // Before the first track the guard leaves everything as it is.
  job.ElapsedSeconds = 9;
  Form().UpdateProgress();
  EXPECT_TRUE(ui.labProgress->text().isEmpty());
  // Track 2 of 4, a quarter written: 31 %.
  job.AudioTrackCount = 4;
  job.CurrentTrack = 2;
  job.TrackBlocksToWrite = 1000;
  job.TrackBlocksWritten = 250;
  job.TotalAudioSeconds = 3600;
  job.ElapsedSeconds = 30;
  Form().UpdateProgress();
  EXPECT_EQ(ui.labProgress->text(), QStringLiteral("31%"));
  EXPECT_EQ(ui.pcd->value(), 31);
  EXPECT_EQ(job.RemainingSeconds, 69);                           // 31 / 31 x 69
  EXPECT_EQ(ui.labFinished->text(), QStringLiteral("0:18:36"));  // 3600 x 31 / 100 = 1116
  EXPECT_EQ(ui.labElapse->text(), QStringLiteral("0:0:31"));
  // A task file's time cells can make the total as large as the list's count holds:
  // the part done is taken of the largest total a percentage can multiply.
  job.TotalAudioSeconds = std::numeric_limits<int64_t>::max();
  Form().UpdateProgress();
  // (2^63 - 1) / 100 x 31 / 100 = 28 592 453 314 249 805 s.
  EXPECT_EQ(ui.labFinished->text(), QStringLiteral("7942348142847:10:5"));
}

TEST(SpeedEntries, TextsAndValues) {
  const QLocale c = QLocale::c();
  EXPECT_EQ(SpeedEntryText(7056, TSpeedScale::Cd, c), QStringLiteral("40X (7,056 KB/s)"));
  EXPECT_EQ(SpeedEntryText(5540, TSpeedScale::Dvd, c), QStringLiteral("4.0X (5,540 KB/s)"));
  EXPECT_EQ(SpeedEntryText(1764 / 2 * 3, TSpeedScale::Cd, c), QStringLiteral("15X (2,646 KB/s)"));
  EXPECT_EQ(SpeedEntryText(176, TSpeedScale::Cd, c), QStringLiteral("1X (176 KB/s)"));
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(SpeedEntryText(5540, TSpeedScale::Dvd, german), QStringLiteral("4,0X (5.540 KB/s)"));
  EXPECT_EQ(SpeedEntryText(35965, TSpeedScale::Bd, c), QStringLiteral("8.0X (35,965 KB/s)"));
  EXPECT_EQ(SpeedEntryText(8991, TSpeedScale::Bd, c), QStringLiteral("2.0X (8,991 KB/s)"));
  EXPECT_EQ(SpeedEntryValue(QStringLiteral("40X (7,056 KB/s)")), 7056);
  EXPECT_EQ(SpeedEntryValue(QStringLiteral("4,0X (5.540 KB/s)")), 5540);
  EXPECT_EQ(SpeedEntryValue(QStringLiteral("Max")), 0);
}

class OddSpeedDrive : public JobTest {
 protected:
  // A CD writer whose fastest speed, 1000 kB/s, is no multiple of the 176 kB/s step;
  // two probes land on the same speed.
  QByteArray Drives() const override {
    return "[drive]\nvendor=MELVARO\nproduct=VIRTUAL ODD CD-R\nrevision=1.00\n"
           "capabilities=07 05 00\nfeature-002A=\nfeature-002F=\nfeature-003B=\n"
           "cd-write-speeds=352 706 1000\ndvd-write-speeds=\ndvd-read-speed=0\n";
  }
};

TEST_F(OddSpeedDrive, SpeedListGoesDownToTheLastPositiveProbe) {
  Load(vrec::TMediumKind::CdR, 0);
  SelectDrive(0);
  QComboBox list;
  list.addItems(
      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
  list.setCurrentIndex(3);
  FillSpeedList(list, Burner(), QLocale::c());
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.itemText(i);
  // Probes 1000, 824, 648, 472, 296, 120 snap to 1000, 706, 352 and the slowest.
  ASSERT_GE(entries.size(), 4);
  EXPECT_EQ(entries[0], QStringLiteral("Max"));
  EXPECT_EQ(entries[1], QStringLiteral("6X (1,000 KB/s)"));
  EXPECT_EQ(entries[2], QStringLiteral("4X (706 KB/s)"));
  EXPECT_EQ(entries[3], QStringLiteral("2X (352 KB/s)"));
  EXPECT_EQ(entries.removeDuplicates(), 0);
  // The remembered index is kept while it still indexes an entry.
  EXPECT_EQ(list.currentIndex(), 3);
  list.setCurrentIndex(entries.size() - 1);
  list.addItem(QStringLiteral("extra"));
  list.setCurrentIndex(list.count() - 1);
  FillSpeedList(list, Burner(), QLocale::c());
  EXPECT_EQ(list.currentIndex(), 0);
}

}  // namespace
}  // namespace melvaro
