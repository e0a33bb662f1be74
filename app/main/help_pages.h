// Showing the help pages in the desktop's web browser.
#pragma once

#include <QString>

class QWidget;

namespace melvaro {

// Opens `helpFile` at its "Welcome" heading through the URL opener. When the file is
// missing, or no browser could be started for it, the user is told so through the
// prompter (over `parent`) and false is returned.
bool OpenHelpPages(QWidget* parent, const QString& helpFile);

}  // namespace melvaro
