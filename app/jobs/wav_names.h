// The WAVE files an Audio CD job decodes its MP3 files into: one per MP3 row, in the
// work folder, named after the MP3 file ("a.mp3" gives "a.wav"). A name given out before
// in the job, or the name of a file already in the folder (a WAVE row of the list that
// lies there included), is never given out: "a (2).wav", "a (3).wav" ... follow. So no
// decode replaces another row's music or a file it did not make.
#pragma once

#include <QSet>
#include <QString>

namespace melvaro {

class TWavNames {
 public:
  explicit TWavNames(const QString& folder) : folder_(folder) {}

  // The WAVE path for the MP3 file `mp3Path`; every call gives another one.
  QString Next(const QString& mp3Path);

 private:
  QString folder_;
  QSet<QString> given_;  // the names given out, lower-cased
};

}  // namespace melvaro
