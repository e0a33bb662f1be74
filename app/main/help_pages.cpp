/*
 * Checks that the help file exists, then asks the URL opener to show it as a local file URL with
 * the fragment "Welcome". Either failure is reported through the prompter and gives false.
 */
#include "main/help_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/prompter.h"
#include "platform/url_opener.h"

namespace melvaro {

bool OpenHelpPages(QWidget* parent, const QString& helpFile) {
  const QString caption = QStringLiteral("Information");
  // An empty name counts as missing, so the message then shows no file name at all.
  if (helpFile.isEmpty() || !QFileInfo::exists(helpFile)) {
    Prompter().MessageBox(
        parent,
        QCoreApplication::translate("melvaro::TStartForm", "The help file %1 is missing.")
            .arg(helpFile),
        caption);
    return false;
  }
  QUrl url = QUrl::fromLocalFile(helpFile);
  url.setFragment(QStringLiteral("Welcome"));
  if (UrlOpener().Open(url)) return true;
  // Unlike the missing-file message, this one is a warning and gives the path with the platform's
  // native separators.
  Prompter().MessageBox(parent,
                        QCoreApplication::translate(
                            "melvaro::TStartForm",
                            "No web browser could be started to show the help file %1. Open it "
                            "in a browser of your choice.")
                            .arg(QDir::toNativeSeparators(helpFile)),
                        caption, QMessageBox::Ok, QMessageBox::Warning);
  return false;
}

}  // namespace melvaro
