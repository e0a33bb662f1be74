// The Audio CD list takes AIFF, FLAC, Ogg Vorbis and Opus files (made here by their own
// encoders) beside WAV and MP3 files, from drops, folders and the Add Files dialog, with
// their playing times from the decoder's exact length; a damaged file shows "Error".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

#include "main/burning_list.h"
#include "main/explorer_panel.h"
#include "main_window_fixture.h"

namespace melvaro {
namespace {

using test::MainWindowTest;

QStringList Column(const TBurningList* list, int column) {
  QStringList cells;
  for (int row = 0; row < list->rowCount(); ++row) cells << list->Cells(row).value(column);
  return cells;
}

TEST_F(MainWindowTest, AudioCdListTakesDecodedFormatsWithTheirPlayingTimes) {
  const QString folder = Folder() + "/formats";
  ASSERT_TRUE(QDir().mkpath(folder));
  // 65.3 s of tone (1 : 5 rounded); the encoders' files of the same music.
  const QString make =
      "cd '" + folder +
      "' && sox -n -r 44100 -c 2 -b 16 source.wav synth 65.3 sine 440 vol 0.3 && "
      "flac -s -o a.flac source.wav && oggenc -Q -o b.ogg source.wav && "
      "oggenc -Q -o c.oga source.wav && opusenc --quiet source.wav d.opus && "
      "sox source.wav e.aiff && sox source.wav f.aif && head -c 60000 a.flac > cut.flac && "
      "echo notes > notes.txt";
  ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").toLocal8Bit().constData()), 0);

  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  Window().AddPaths({folder});
  const TBurningList* list = Window().TrackBox();
  QStringList names;
  for (const char* name :
       {"a.flac", "b.ogg", "c.oga", "cut.flac", "d.opus", "e.aiff", "f.aif", "source.wav"})
    names << folder + "/" + name;
  EXPECT_EQ(Column(list, 1), names);
  EXPECT_EQ(Column(list, 2),
            QStringList({"FLAC", "OGG", "OGA", "FLAC", "OPUS", "AIFF", "AIF", "WAV"}));
  EXPECT_EQ(Column(list, 3), QStringList({"0 : 1 : 5", "0 : 1 : 5", "0 : 1 : 5", "Error",
                                          "0 : 1 : 5", "0 : 1 : 5", "0 : 1 : 5", "0 : 1 : 5"}));
  EXPECT_EQ(Window().TotalTime(), 7 * 65);

  // The explorer shows them, and the Add Files dialog offers them.
  for (const char* pattern : {"*.flac", "*.ogg", "*.oga", "*.opus", "*.aif", "*.aiff"})
    EXPECT_TRUE(Window().Explorer()->Mask().split(';').contains(pattern)) << pattern;
  prompter.Answer(QStringList({folder + "/d.opus"}));
  Window().AddFilesCommand();
  ASSERT_FALSE(prompter.prompts.empty());
  EXPECT_TRUE(prompter.prompts.back().filter.contains("*.opus"))
      << prompter.prompts.back().filter.toStdString();
  EXPECT_EQ(Column(list, 1).last(), folder + "/d.opus");
  EXPECT_EQ(Column(list, 3).last(), "0 : 1 : 5");

  // A file that starts as FLAC but does not decode is not measured as the MPEG audio
  // it may hold.
  const QString mixed = "cd '" + folder +
                        "' && lame --quiet source.wav source.mp3 && "
                        "(printf fLaC; cat source.mp3) > mpeg.flac";
  ASSERT_EQ(std::system(("(" + mixed + ") >/dev/null 2>&1").toLocal8Bit().constData()), 0);
  Window().AddTracks({folder + "/mpeg.flac", folder + "/source.mp3"});
  EXPECT_EQ(Column(list, 3).mid(list->rowCount() - 2), QStringList({"Error", "0 : 1 : 5"}));
}

}  // namespace
}  // namespace melvaro
