// The decode window's reading of the encoder's output: the two forms of progress line,
// lines that change nothing, and lame's own output (recorded once in
// data/lame_decode_output.txt) cut into chunks at every byte. One decode keeps one
// progress line in the job log, replaced in place.
//
// The recording is what `lame --decode song.mp3 song.wav` (LAME 3.100 of Debian) wrote
// for a 0.4 s MP3 that lame itself had made: standard output stays empty; standard
// error has the four lines about the files, then one "Frame#  N/17 ..." update per
// frame, each begun with a carriage return and ended with backspaces, and a line feed
// at the very end.
#include "jobs/decode_form.h"

#include <QFile>
#include <QLineEdit>
#include <regex>
#include <string>

#include "job_fixture.h"
#include "qt_printers.h"

namespace melvaro::test {
namespace {

class DecodeFormTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    if (IsSkipped()) return;
    Decoder().InputField()->setText(kInput);
  }
  TDecodeForm& Decoder() { return *windows->decode; }
  // A fresh decode: the log holds only the line before it.
  void Restart(int percent = 0) {
    Form().ClearLog();
    Form().AddTimedLine(QStringLiteral(" Start to decode ") + kInput, log_colour::Blue);
    Decoder().Job().DecodePercent = percent;
    Decoder().Job().CarriedText.clear();
  }
  void Feed(const std::string& bytes) {
    Decoder().Job().ParseOutput(bytes.data(), static_cast<int>(bytes.size()));
  }
  // The log of a decode that has reached `percent` (with one decimal).
  QStringList LogAt(const QString& percent) const {
    return {">>> 14:02:07 Start to decode " + kInput,
            ">>> 14:02:07 Decoding " + kInput + " - " + percent + "%"};
  }
  // The log of a decode under way: the line before it, then (once a line has been read)
  // the progress line showing DecodePercent.
  ::testing::AssertionResult OneProgressLineAtMost() {
    const QStringList log = LogTexts();
    const QStringList now = LogAt(QString::number(Decoder().Job().DecodePercent) + ".0");
    if (log == now || log == now.mid(0, 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << log.join("\n").toStdString();
  }
  static std::string Recording() {
    QFile file(QStringLiteral(MELVARO_APP_TEST_DATA "/lame_decode_output.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll().toStdString();
  }
  // The percentage lame's updates in `text` give: that of the last update whose line has
  // ended there (the rest of a line waits for the next chunk), 0 before the first.
  static int PercentAfter(const std::string& text) {
    static const std::regex update("Frame# +([0-9]+)/17[^\r\n]*[\r\n]");
    int percent = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), update);
         it != std::sregex_iterator(); ++it)
      percent = std::stoi((*it)[1]) * 100 / 17;
    return percent;
  }
  const QString kInput = QStringLiteral("/music/song.mp3");
};

TEST_F(DecodeFormTest, ProgressLinesGiveThePercentage) {
  struct TCase {
    const char* line;
    int before;
    int after;
  };
  const TCase cases[] = {
      {"Frame#  1234/5678", 0, 21},
      {"abcdef  5678/5678", 0, 100},
      {"abcdef  0/5678", 37, 37},
      {"abcdef  200 [  400]", 0, 50},
      {"abcdef  56 [100] 3/4", 0, 56},  // the bracket form wins
      {"Frame#     2/17     128 kbps  L  R           \b\b\b\b\b\b\b\b", 0, 11},
      {"Frame#    17/17     128 kbps   MS            \b\b\b\b\b\b\b\b", 0, 100},
      {"abcdef  9999/5678", 37, 37},  // over 100 %
      {"abcdef  12/0", 37, 37},       // no total
      {"abcdef  x/100", 37, 37},      // no number
      {"abcdef  50/", 37, 37},
      {"input:  /music/2000/song.mp3  (44.1 kHz, 2 channels, MPEG-1 Layer III)", 37, 37},
      {"skipping initial 1105 samples (encoder+decoder delay)", 37, 37},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    Restart(c.before);
    Feed(std::string(c.line) + "\r\n");
    EXPECT_EQ(Decoder().Job().DecodePercent, c.after);
    const QString shown = QString::number(c.after) + ".0";
    EXPECT_EQ(LogTexts(), LogAt(shown));
    ASSERT_EQ(Form().LogLines().size(), 2);
    EXPECT_EQ(Form().LogLines().last().second, log_colour::Blue);
    // Every further line refreshes that one progress line.
    Feed(std::string(c.line) + "\n");
    Feed("\r\n");
    EXPECT_EQ(LogTexts(), LogAt(shown));
    EXPECT_TRUE(Decoder().Job().CarriedText.isEmpty());
  }
}

TEST_F(DecodeFormTest, EveryLineBreakEndsALineAndAnUnfinishedLineIsCarried) {
  struct TCase {
    const char* name;
    std::string bytes;
    int percent;
    const char* carried;
  };
  const TCase cases[] = {
      {"line feeds", "abcdef  1/4\nabcdef  2/4\n", 50, ""},
      {"carriage returns", "abcdef  1/4\rabcdef  3/4\r", 75, ""},
      {"line feed, carriage return", "abcdef  1/4\n\rabcdef  2/4\n\r", 50, ""},
      {"an unfinished last line", "abcdef  1/4\r\nabcdef  3/", 25, "abcdef  3/"},
      {"no line break at all", "abcdef  3/4", 75, "abcdef  3/4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Feed(c.bytes);
    EXPECT_EQ(Decoder().Job().DecodePercent, c.percent);
    EXPECT_EQ(Decoder().Job().CarriedText, c.carried);
    EXPECT_EQ(Form().LogLines().size(), 2);
  }
  // The carried text is read with the rest of its line.
  Restart();
  Feed("abcdef  1/4\r\nabcdef  3/");
  Feed("4\r\n");
  EXPECT_EQ(Decoder().Job().DecodePercent, 75);
  EXPECT_TRUE(Decoder().Job().CarriedText.isEmpty());
  EXPECT_EQ(LogTexts(), LogAt("75.0"));
}

TEST_F(DecodeFormTest, LamesOutputCutAnywhereEndsAtOneHundredPercentOnOneLine) {
  const std::string recording = Recording();
  ASSERT_GT(recording.size(), 1000u);
  ASSERT_EQ(PercentAfter(recording), 100);
  // At once.
  Restart();
  Feed(recording);
  EXPECT_EQ(Decoder().Job().DecodePercent, 100);
  EXPECT_EQ(LogTexts(), LogAt("100.0"));
  EXPECT_TRUE(Decoder().Job().CarriedText.isEmpty());

  // In two chunks, cut at every byte: the first gives the percentage of the updates it
  // holds, the second ends the same way.
  for (size_t cut = 1; cut < recording.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at byte " << cut);
    Restart();
    const std::string first = recording.substr(0, cut);
    Feed(first);
    EXPECT_EQ(Decoder().Job().DecodePercent, PercentAfter(first));
    EXPECT_TRUE(OneProgressLineAtMost());
    Feed(recording.substr(cut));
    EXPECT_EQ(Decoder().Job().DecodePercent, 100);
    EXPECT_EQ(LogTexts(), LogAt("100.0"));
    EXPECT_TRUE(Decoder().Job().CarriedText.isEmpty());
    if (HasFailure()) break;
  }

  // A byte at a time.
  Restart();
  for (char byte : recording) {
    Feed(std::string(1, byte));
    ASSERT_TRUE(OneProgressLineAtMost());
  }
  EXPECT_EQ(Decoder().Job().DecodePercent, 100);
  EXPECT_EQ(LogTexts(), LogAt("100.0"));
}

}  // namespace
}  // namespace melvaro::test
