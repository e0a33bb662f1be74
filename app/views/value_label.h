// A label that shows a value whose caption is another label beside it. Its accessible
// name is the caption and the value ("Duration: 0:03:05 (185 seconds)"), so a screen
// reader that reaches the value hears what it is and what it says.
#pragma once

#include <QLabel>
#include <QString>

namespace melvaro {

class TValueLabel final : public QLabel {
  Q_OBJECT

 public:
  // `caption` as shown ("Duration:", "Medium  :"); the object name is the control's name.
  TValueLabel(const QString& caption, const char* name, QWidget* parent);

  // Shows `value` and names the label after the caption and the value.
  void SetValue(const QString& value);

  // "Duration: value": the caption without its padding, a colon, the value.
  static QString AccessibleText(const QString& caption, const QString& value);

 private:
  QString caption_;
};

}  // namespace melvaro
