#include "views/value_label.h"

namespace melvaro {

TValueLabel::TValueLabel(const QString& caption, const char* name, QWidget* parent)
    : QLabel(parent), caption_(caption) {
  setObjectName(QString::fromLatin1(name));
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Setting an empty value at the start gives the label its caption as its accessible name.
  SetValue(QString());
}

void TValueLabel::SetValue(const QString& value) {
  setText(value);
  setAccessibleName(AccessibleText(caption_, value));
}

// Example: "Medium  :" simplifies to "Medium :", loses its colon, is trimmed to "Medium:", and
// with the value "CD-R" becomes "Medium: CD-R".
QString TValueLabel::AccessibleText(const QString& caption, const QString& value) {
  QString name = caption.simplified();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  name = name.trimmed() + QLatin1Char(':');
  return value.isEmpty() ? name : name + QLatin1Char(' ') + value;
}

}  // namespace melvaro
