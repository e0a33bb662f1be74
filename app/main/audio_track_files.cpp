/*
 * Every function here reads one list of lowercase extensions. IsAudioTrackName lowers the path's
 * last suffix and looks it up in that list. AudioTrackMask joins one "*." pattern per extension
 * with semicolons. AudioTrackFilter puts each pattern in lower and upper case inside a translated
 * dialog filter.
 */
#include "main/audio_track_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace melvaro {

namespace {

QStringList Extensions() {
  return {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("flac"),
          QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
          QStringLiteral("aif"), QStringLiteral("aiff")};
}

}  // namespace

bool IsAudioTrackName(const QString& path) {
  return Extensions().contains(QFileInfo(path).suffix().toLower());
}

QString AudioTrackMask() {
  QStringList patterns;
  for (const QString& e : Extensions()) patterns << QStringLiteral("*.") + e;
  return patterns.join(QLatin1Char(';'));
}

// Each extension appears only in these two cases, "*.wav" and "*.WAV"; a mixed-case name such as
// "a.Wav" is matched by neither pattern.
QString AudioTrackFilter() {
  QStringList patterns;
  for (const QString& e : Extensions())
    patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
  return QCoreApplication::translate("melvaro::TForm1", "Audio files (%1);;All files (*)")
      .arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace melvaro
