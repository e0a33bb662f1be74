// TfrmSessions: the disc and sessions window. One line per recorded session, the line
// of the free space, the medium with its size and used space; a session line opens the
// browser of that session's files.
#pragma once

#include <QDialog>
#include <functional>

#include "views/disc_sessions.h"
#include "views/value_label.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace melvaro {

class TDiscBurner;

class TfrmSessions final : public QDialog {
  Q_OBJECT

 public:
  TfrmSessions(TDiscBurner& burner, QWidget* parent = nullptr);

  // Reads the disc in the engine's current drive and fills the list and the labels.
  void Fill();
  // Opens the selected line's session: the compilation emptied, the session imported
  // into it, the browser shown. Nothing for the free-space line.
  void OpenSession();

  // Shows the browser for the compilation just imported; by default TfrmTree, modal.
  std::function<void(TDiscBurner&)> ShowBrowser;

  QListWidget* List() const { return list_; }
  QLabel* MediumLabel() const { return medium_; }
  QLabel* SizeLabel() const { return size_; }
  QLabel* UsedLabel() const { return used_; }
  QPushButton* ShowFilesButton() const { return showFiles_; }
  const TDiscSessions& Sessions() const { return sessions_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TDiscBurner& burner_;
  TDiscSessions sessions_;
  QLabel* header_ = nullptr;
  QListWidget* list_ = nullptr;
  TValueLabel* medium_ = nullptr;
  TValueLabel* size_ = nullptr;
  TValueLabel* used_ = nullptr;
  QPushButton* showFiles_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace melvaro
