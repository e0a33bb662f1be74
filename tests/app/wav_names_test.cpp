// The WAVE names of an Audio CD job's decodes: each one given out once, none of a file of
// the list or a link; what an earlier job left is taken again.
#include "jobs/wav_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "qt_printers.h"

namespace melvaro {
namespace {

TEST(WavNamesTest, EveryDecodeGetsANameNoOtherFileHas) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  // b.wav and "c (2).wav" are rows of the list; e.wav was left by an earlier job.
  for (const char* name : {"b.wav", "c (2).wav", "e.wav"}) {
    QFile f(work.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QFile::link(work.filePath("nowhere"), work.filePath("d.wav")));
  struct TCase {
    const char* mp3;
    const char* wav;
  };
  // In the order of the list's rows.
  const TCase cases[] = {
      {"/x/a.mp3", "a.wav"},
      {"/y/a.mp3", "a (2).wav"},
      {"/z/a (2).mp3", "a (2) (2).wav"},  // "a (2).wav" went to the row before
      {"/w/A.MP3", "A (3).wav"},          // names differing in case only are one name
      {"/m/b.mp3", "b (2).wav"},          // b.wav is a row of the list
      {"/c1/c.mp3", "c.wav"},
      {"/c2/c.mp3", "c (3).wav"},
      {"/d.mp3", "d (2).wav"},    // a link, even one leading nowhere, is not replaced
      {"/x/a.mp3", "a (4).wav"},  // the same file twice: two decodes
      {"/e.mp3", "e.wav"},        // no row's file: the job's folder, taken again
  };
  const QSet<QString> listFiles{QFileInfo(work.filePath("b.wav")).canonicalFilePath(),
                                QFileInfo(work.filePath("c (2).wav")).canonicalFilePath()};
  TWavNames names(work.path(), listFiles);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mp3);
    EXPECT_EQ(names.Next(c.mp3), work.filePath(c.wav));
  }
}

}  // namespace
}  // namespace melvaro
