/*
 * Turns the user's destination into an absolute path and copies one disc entry there through the
 * burner. ExtractEntry checks the destination, asks about replacing a file, calls the engine and
 * maps each outcome to a TExtractResult. A caller extracting many files can therefore stop on
 * Cancelled and go on after Skipped or Failed.
 */
#include "views/extraction.h"

#include <QDir>
#include <QFileInfo>
#include <system_error>

#include "burner/disc_burner.h"
#include "platform/prompter.h"

namespace melvaro {

QString ExtractionPath(const QString& destination) {
  QString path = destination.trimmed();
  // "~/docs/a.mp3" becomes the home folder followed by "/docs/a.mp3". A bare "~" is left as typed
  // and is then taken as a name inside the home folder.
  if (path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
  if (QFileInfo(path).isRelative()) path = QDir::home().filePath(path);
  return QDir::cleanPath(path);
}

TExtractResult ExtractEntry(TDiscBurner& burner, const TFEntry& entry, const QString& destination,
                            QWidget* parent, TExtractOptions options) {
  const QString caption = QObject::tr("Extract File");
  const QString path = ExtractionPath(destination);
  const QString name = QString::fromStdString(entry.LongName);
  const QFileInfo target(path);
  // A folder as destination is refused before the engine runs.
  if (target.isDir()) {
    Prompter().MessageBox(parent,
                          QObject::tr("%1 is a folder; enter the name of a file to extract %2 to.")
                              .arg(QDir::toNativeSeparators(path), name),
                          caption, QMessageBox::Ok, QMessageBox::Warning);
    return TExtractResult::Failed;
  }
  // isSymLink is checked as well because a dangling link reports exists() as false, yet its path
  // is still taken.
  if (target.exists() || target.isSymLink()) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (options.mayCancel) buttons |= QMessageBox::Cancel;
    const auto answer = Prompter().MessageBox(
        parent,
        QObject::tr("The file %1 exists already. Replace it with %2 from the disc?")
            .arg(QDir::toNativeSeparators(path), name),
        caption, buttons, QMessageBox::Question);
    if (answer == QMessageBox::Cancel) return TExtractResult::Cancelled;
    // Any answer other than Yes or Cancel, such as No, counts as Skipped.
    if (answer != QMessageBox::Yes) return TExtractResult::Skipped;
  }
  int result = 0;
  try {
    result = burner.ExtractFile(&entry, path.toStdString());
  } catch (const std::system_error& e) {
    Prompter().MessageBox(parent,
                          QObject::tr("Cannot create %1: %2")
                              .arg(QDir::toNativeSeparators(path),
                                   QString::fromLocal8Bit(e.code().message().c_str())),
                          caption, QMessageBox::Ok, QMessageBox::Critical);
    return TExtractResult::Failed;
  }
  // Only a result of 1 counts as success.
  if (result != 1) {
    const QString where = QDir::toNativeSeparators(path);
    // When ReadFailureBlock is set, the disc is blamed and its failing block is named; otherwise
    // the write is blamed.
    const QString text =
        burner.Compilation().ReadFailureBlock
            ? QObject::tr(
                  "%1 could not be read from the disc (block %2); nothing was written to %3.")
                  .arg(name)
                  .arg(*burner.Compilation().ReadFailureBlock)
                  .arg(where)
            : QObject::tr("%1 could not be written completely; nothing was left at %2.")
                  .arg(name, where);
    Prompter().MessageBox(parent, text, caption, QMessageBox::Ok, QMessageBox::Critical);
    return TExtractResult::Failed;
  }
  return TExtractResult::Extracted;
}

}  // namespace melvaro
