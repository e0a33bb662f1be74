// The notes on CD/DVD drive nodes this user cannot use, shown in the main window's status
// bar so that a drive missing from the drive selector (or one that can only read) is
// explained where the user looks for it.
#pragma once

#include <QLabel>
#include <QStringList>

namespace melvaro {

class TTransport;

// The engine's notes: a node that cannot be opened (the drive is not listed), then a
// listed drive whose node opens for reading only.
QStringList DriveNodeNotes(TTransport& transport);

// A status bar line: the first note, with how many more there are; every note in its
// tool tip. Hidden without notes.
class TDriveNotes final : public QLabel {
  Q_OBJECT

 public:
  explicit TDriveNotes(QWidget* parent = nullptr);
  void SetNotes(const QStringList& notes);
  const QStringList& Notes() const { return notes_; }

 private:
  QStringList notes_;
};

}  // namespace melvaro
