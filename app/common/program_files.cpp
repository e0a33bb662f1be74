/*
 * Builds the paths of the program's files from the program folder. Only the help page is searched
 * for, in three places in turn; the ini paths are composed without any check.
 */
#include "common/program_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/identity.h"
#include "platform/program_folder.h"

namespace melvaro {

QString ProgramFolderPath() {
  return QString::fromStdString(ProgramFolder());
}

QString OptionFilePath(const QString& programFolder) {
  return programFolder + QStringLiteral("/Option.ini");
}

QString TipsFilePath(const QString& programFolder) {
  return programFolder + QStringLiteral("/Tips.ini");
}

QString HelpFilePath(const QString& programFolder) {
  const QString name = identity::ProductName() + QStringLiteral(".html");
  const QString own = programFolder + QLatin1Char('/') + name;
  if (QFileInfo::exists(own)) return own;
  // cleanPath folds the ".." so the path checked is the share folder beside bin/.
  const QString installed = QDir::cleanPath(QString::fromStdString(ExecutableFolder()) +
                                            QStringLiteral("/../share/melvaro/") + name);
  if (QFileInfo::exists(installed)) return installed;
  // Installed under another prefix than the executable's: the XDG data folders
  // (~/.local/share, /usr/local/share, /usr/share).
  const QString shared = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("melvaro/") + name);
  if (!shared.isEmpty()) return shared;
  // When no copy is found, the program folder's path is still returned, so callers may get a path
  // that does not exist.
  return own;
}

}  // namespace melvaro
