/*
 * Finds, installs, validates and applies skin style sheets. Paths are built under the program
 * folder's Skins folder: InstallShippedSkins copies embedded resource skins there, SkinListEntries
 * lists that folder, and LoadSkinFile checks a file with SkinSheetIsSound before applying it to
 * the whole application. The applied sheet is kept in a file-local string so LoadedSkinSheet can
 * return it. UnloadSkin clears both that string and the application's sheet.
 */
#include "settings/skins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace melvaro {

QString DefaultSkinName() {
  return QStringLiteral("devoir");
}

QString NoSkinName() {
  return QStringLiteral("None");
}

QString SkinsFolder(const QString& programFolder) {
  return programFolder + QStringLiteral("/Skins");
}

QString SkinFilePath(const QString& programFolder, const QString& name) {
  return SkinsFolder(programFolder) + QLatin1Char('/') + name + QStringLiteral(".mskn");
}

QStringList ShippedSkinNames() {
  return {QStringLiteral("devoir"), QStringLiteral("nocturne")};
}

void InstallShippedSkins(const QString& programFolder) {
  const QString folder = SkinsFolder(programFolder);
  if (!QDir().mkpath(folder)) return;
  for (const QString& name : ShippedSkinNames()) {
    const QString target = SkinFilePath(programFolder, name);
    // An existing file of the same name, edited or not, is never replaced.
    if (QFileInfo::exists(target)) continue;
    if (QFile::copy(QStringLiteral(":/skins/") + name + QStringLiteral(".mskn"), target)) {
      // Resource copies are read-only; the user's copy is theirs to change.
      QFile::setPermissions(
          target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
  }
}

QStringList SkinListEntries(const QString& programFolder) {
  QStringList entries{NoSkinName()};
  const QDir folder(SkinsFolder(programFolder));
  const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  // indexOf gives -1 for a name without a dot, and left(-1) returns the whole name, so
  // "nocturne.mskn" becomes "nocturne" and "README" stays "README".
  for (const QString& file : files) entries << file.left(file.indexOf(QLatin1Char('.')));
  return entries;
}

bool SkinSheetIsSound(const QByteArray& sheet) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(sheet);
  if (decoder.hasError() || text.contains(QChar(0))) return false;
  int depth = 0;
  int rules = 0;
  bool inComment = false;
  QChar quote;
  // A single pass tracks comment, quote and brace state, so braces inside comments or quotes are
  // not counted. A newline inside a quote fails, and so does nesting deeper than one level. For
  // "a{}b{}", depth goes 1, 0, 1, 0 and rules ends at 2.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    if (inComment) {
      if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
        inComment = false;
        ++i;
      }
      continue;
    }
    if (!quote.isNull()) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == QLatin1Char('\\')) {
        ++i;
      } else if (c == quote) {
        quote = QChar();
      } else if (c == QLatin1Char('\n')) {
        return false;
      }
      continue;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      inComment = true;
      ++i;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char('{')) {
      if (++depth > 1) return false;
    } else if (c == QLatin1Char('}')) {
      if (--depth < 0) return false;
      ++rules;
    }
  }
  return !inComment && quote.isNull() && depth == 0 && rules > 0;
}

namespace {
QString g_sheet;
}

bool LoadSkinFile(const QString& path) {
  QFile file(path);
  QByteArray sheet;
  if (file.open(QIODevice::ReadOnly)) sheet = file.readAll();
  // A failed open, an empty file or a rejected sheet all unload the current skin, so a bad file
  // never leaves the previous skin applied.
  if (sheet.isEmpty() || !SkinSheetIsSound(sheet)) {
    UnloadSkin();
    return false;
  }
  g_sheet = QString::fromUtf8(sheet);
  qApp->setStyleSheet(g_sheet);
  return true;
}

void UnloadSkin() {
  g_sheet.clear();
  qApp->setStyleSheet(QString());
}

QString LoadedSkinSheet() {
  return g_sheet;
}

bool CopyFileWithoutOverwrite(const QString& from, const QString& to) {
  if (from.isEmpty() || to.isEmpty() || QFileInfo::exists(to)) return false;
  // Refuses to copy a file onto itself: `from` is resolved through links and compared with the
  // absolute path of `to`.
  if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).absoluteFilePath()) return false;
  return QFile::copy(from, to);
}

}  // namespace melvaro
