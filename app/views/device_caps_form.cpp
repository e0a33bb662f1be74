/*
 * Builds a read-only dialog that shows a drive's capabilities. The constructor turns three tables
 * of caption, object name and capability flag into check boxes inside grouped grids, recording
 * each box with its flag. Fill reads the drive's capability mask once, checks each box whose flag
 * is set, and writes the drive's name and its maximum write and read speeds, scaled by the medium
 * kind. Box finds a check box by its caption.
 */
#include "views/device_caps_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "drive/scsi_device.h"
#include "views/drive_speed_text.h"

namespace melvaro {

namespace {

// One check box: its visible caption, its object name, and the bit tested in the drive's
// capability mask.
struct TCapability {
  const char* caption;
  const char* name;
  uint32_t flag;
};

using D = TSCSIDevice;
constexpr TCapability kReads[] = {
    {"Read CDR", "cbReadCDR", D::capReadCDR},
    {"Read CDRW", "cbReadCDRW", D::capReadCDRW},
    {"Read DVD", "cbReadDVD", D::capReadDVDROM},
    {"Read DVD-R", "cbReadDVDR", D::capReadDVDR},
    {"Read DVD-RW", "cbReadDVDRW", D::capReadDVDRW},
    {"Read DVD-RAM", "cbReadDVDRAM", D::capReadDVDRAM},
    {"Read DVD+R", "cbReadDVDPlusR", D::capReadDVDPlusR},
    {"Read DVD+RW", "cbReadDVDPlusRW", D::capReadDVDPlusRW},
};
constexpr TCapability kWrites[] = {
    {"Write CDR", "cbWriteCDR", D::capWriteCDR},
    {"Write CDRW", "cbWriteCDRW", D::capWriteCDRW},
    {"Write DVD-R", "cbWriteDVDR", D::capWriteDVDR},
    {"Write DVD-RW", "cbWriteDVDRW", D::capWriteDVDRW},
    {"Write DVD-RAM", "cbWriteDVDRAM", D::capWriteDVDRAM},
    {"Write DVD+R", "cbWriteDVDPlusR", D::capWriteDVDPlusR},
    {"Write DVD+RW", "cbWriteDVDPlusRW", D::capWriteDVDPlusRW},
};
constexpr TCapability kOthers[] = {
    {"Write Test", "cbWriteTest", D::capTestWrite},
    {"Underrun Protection", "cbUnderrunProtection", D::capUnderrunProtection},
};

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(tr("Device Capabilities"));
  setAccessibleName(windowTitle());

  auto* column = new QVBoxLayout(this);
  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("lDeviceName"));
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  writeSpeed_ = new QLabel(this);
  writeSpeed_->setObjectName(QStringLiteral("lMaxWriteSpeed"));
  readSpeed_ = new QLabel(this);
  readSpeed_->setObjectName(QStringLiteral("lMaxReadSpeed"));
  column->addWidget(name_);
  column->addWidget(writeSpeed_);
  column->addWidget(readSpeed_);

  // A generic lambda, so tables of different lengths are accepted. Boxes are placed two per row,
  // left then right; the eighth read box (i = 7), for example, goes to row 3, column 1.
  auto group = [&](const QString& title, const char* name, const auto& capabilities) {
    auto* box = new QGroupBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(title);
    auto* grid = new QGridLayout(box);
    int i = 0;
    for (const TCapability& c : capabilities) {
      auto* check = new QCheckBox(QString::fromLatin1(c.caption), box);
      check->setObjectName(QString::fromLatin1(c.name));
      check->setAccessibleName(check->text());
      // The boxes report; they change nothing.
      check->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Focus is refused as well, so the keyboard cannot toggle a box either; only Fill changes
      // them.
      check->setFocusPolicy(Qt::NoFocus);
      grid->addWidget(check, i / 2, i % 2);
      boxes_.push_back({check, c.flag});
      ++i;
    }
    return box;
  };
  auto* media = new QHBoxLayout;
  media->addWidget(group(tr("Reads"), "gbRead", kReads));
  media->addWidget(group(tr("Writes"), "gbWrite", kWrites));
  column->addLayout(media);
  column->addWidget(group(tr("Recording"), "gbRecording", kOthers));

  auto* buttons = new QHBoxLayout;
  auto* close = new QPushButton(tr("Close"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setAccessibleName(close->text());
  close->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm2::Fill(TSCSIDevice& drive) {
  const uint32_t caps = drive.DeviceCapabilities();
  // Every box is set again, so a second Fill for another drive clears boxes that the first drive
  // had checked.
  for (const TBox& b : boxes_) b.box->setChecked(caps & b.flag);
  name_->setText(QStringLiteral("  ") + QString::fromStdString(drive.DeviceName()));
  name_->setAccessibleName(name_->text());
  // Both speeds use the same scale, chosen from the drive's current medium kind.
  const TSpeedScale scale = SpeedScaleOf(drive.MediumKind());
  writeSpeed_->setText(QStringLiteral("Max Write Speed   :  ") +
                       DriveSpeedText(drive.DeviceMaxWriteSpeed(), scale));
  readSpeed_->setText(QStringLiteral("Max Read Speed    :  ") +
                      DriveSpeedText(drive.DeviceMaxReadSpeed(), scale));
  writeSpeed_->setAccessibleName(writeSpeed_->text());
  readSpeed_->setAccessibleName(readSpeed_->text());
}

// A linear search by exact caption text; it returns the first match, or null when no box matches.
QCheckBox* TForm2::Box(const QString& caption) const {
  for (const TBox& b : boxes_)
    if (b.box->text() == caption) return b.box;
  return nullptr;
}

}  // namespace melvaro
