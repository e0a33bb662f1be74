// TTipForm: "Everyday Tips", one tip of the program folder's Tips.ini shown at start.
// "Never show Everyday Tips when start-up" clears the options' "Display Everyday Tips."
// box (and setting it back checks that box again); closing the window in any way
// writes the settings file, so the choice is kept.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace melvaro {

// Puts the shipped Tips.ini into the program folder when none is there.
void InstallShippedTips(const QString& programFolder);

struct TTip {
  QString title;
  QString content;
};
// A tip of the file: none (empty texts) when it counts no tips; else one of the
// numbered sections it holds, drawn with `draw` (0 to n-1, for n sections); the
// default texts for a missing key, or when the count names no section that exists.
TTip ChooseTip(const QString& tipsFile, const std::function<int(int)>& draw);

class TTipForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTipForm(const QString& programFolder, QWidget* parent = nullptr);
  void ShowTip(const TTip& tip);

  QLabel* lbTitle = nullptr;
  QPlainTextEdit* mmContent = nullptr;
  QCheckBox* cbNeverShow = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void Closing();
  bool written_ = false;
};

}  // namespace melvaro
