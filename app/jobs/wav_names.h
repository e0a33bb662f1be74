// The WAVE files an Audio CD job decodes its MP3 files into: one per MP3 row, in the
// work folder, named after the MP3 file ("a.mp3" gives "a.wav"). A name given out before
// in the job, a file of the list itself (a WAVE row that lies in the work folder) and a
// symbolic link (the encoder would write where it leads) are never given out: "a (2).wav",
// "a (3).wav" ... follow. So no decode replaces another row's music; what an earlier job
// left in the folder is written over, as the folder is the job's own.
#pragma once

#include <QSet>
#include <QString>

namespace melvaro {

class TWavNames {
 public:
  // `listFiles`: the canonical paths of the list's own files.
  TWavNames(const QString& folder, const QSet<QString>& listFiles)
      : folder_(folder), listFiles_(listFiles) {}

  // The WAVE path for the MP3 file `mp3Path`; every call gives another one.
  QString Next(const QString& mp3Path);

 private:
  QString folder_;
  QSet<QString> listFiles_;
  QSet<QString> given_;  // the names given out, lower-cased
};

}  // namespace melvaro
