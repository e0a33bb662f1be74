// TForm2: the drive capabilities dialog. A check box per medium the drive reads or
// writes, test writing and underrun protection; the drive's name and its top speeds.
#pragma once

#include <QDialog>
#include <vector>

class QCheckBox;
class QLabel;

namespace melvaro {

class TSCSIDevice;

class TForm2 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Sets the boxes and labels from the current drive's capabilities, name and speeds;
  // the speeds in multiples of the 1x of the medium in the drive (a CD's when none is).
  void Fill(TSCSIDevice& drive);

  // The box captioned `caption` ("Read CDR", "Write Test", ...); null when none is.
  QCheckBox* Box(const QString& caption) const;
  QLabel* NameLabel() const { return name_; }
  QLabel* WriteSpeedLabel() const { return writeSpeed_; }
  QLabel* ReadSpeedLabel() const { return readSpeed_; }

 private:
  struct TBox {
    QCheckBox* box;
    uint32_t flag;
  };
  std::vector<TBox> boxes_;
  QLabel* name_ = nullptr;
  QLabel* writeSpeed_ = nullptr;
  QLabel* readSpeed_ = nullptr;
};

}  // namespace melvaro
