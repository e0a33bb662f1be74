/*
 * Converts the engine's node notes to QStrings and shows them in a label. SetNotes stores the list
 * and shows the first note with a count of the others. It puts every note, one per line, in the
 * tool tip and the accessible description. An empty list clears the label and hides it.
 */
#include "main/drive_notes.h"

#include "drive/node_access.h"

namespace melvaro {

QStringList DriveNodeNotes(TTransport& transport) {
  QStringList notes;
  for (const std::string& note : NodeAccessNotes(transport)) notes << QString::fromStdString(note);
  return notes;
}

TDriveNotes::TDriveNotes(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("lDriveNotes"));
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setMinimumWidth(0);
  hide();
}

void TDriveNotes::SetNotes(const QStringList& notes) {
  notes_ = notes;
  if (notes.isEmpty()) {
    clear();
    setToolTip(QString());
    hide();
    return;
  }
  QString line = notes.first();
  // The %n plural gets the count of notes after the first; three notes give " (2 more: …)".
  if (notes.size() > 1)
    line += tr(" (%n more: point here to read them)", nullptr, notes.size() - 1);
  setText(line);
  setToolTip(notes.join(QLatin1Char('\n')));
  setAccessibleName(line);
  setAccessibleDescription(toolTip());
  show();
}

}  // namespace melvaro
