#include "jobs/wav_names.h"

#include <QFileInfo>

namespace melvaro {

QString TWavNames::Next(const QString& mp3Path) {
  const QString name = QFileInfo(mp3Path).fileName();
  const QString base = name.left(name.size() - 4);
  for (int n = 1;; ++n) {
    const QString wav =
        n == 1 ? base + QStringLiteral(".wav") : base + QStringLiteral(" (%1).wav").arg(n);
    const QString path = folder_ + QLatin1Char('/') + wav;
    // Names differing in case alone would be one file on some file systems.
    const QString key = wav.toLower();
    const QFileInfo there(path);
    if (given_.contains(key) || there.isSymLink() ||
        (there.exists() && listFiles_.contains(there.canonicalFilePath())))
      continue;
    given_.insert(key);
    return path;
  }
}

}  // namespace melvaro
