// TBurningForm: the autorun files of a data disc (autorun.inf and icon.ico in the temp
// folder, added to the MP3 disc list) and the icon preview of the Preference page.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <span>

#include "burner/disc_burner.h"
#include "jobs/burning_form.h"
#include "jobs/job_host.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "winicon/ico_file.h"
#include "winicon/pe_icon.h"

namespace melvaro {

namespace {

// Joins the temp folder and the fixed name, so every reader and writer of the autorun file agrees
// on one path.
QString AutorunPath(const QString& temp) {
  return temp + QStringLiteral("/autorun.inf");
}

QString IconPath(const QString& temp) {
  return temp + QStringLiteral("/icon.ico");
}

// The first icon of a Windows program, the largest image of its first icon group.
QImage ProgramIcon(const QString& path) {
  // Any failure gives a null image: the file cannot be opened, or FirstIconGroup finds no icon
  // group. Callers treat a null image as "no icon".
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The whole program is read into memory, and the span only views those bytes, so `bytes` must
  // outlive the call.
  const auto ico = winicon::FirstIconGroup(std::span(
      reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
  if (!ico) return {};
  // The group returned is handed to Qt's ICO decoder as ICO-format bytes. If Qt cannot decode
  // them, the result is again a null image.
  const QByteArray data(reinterpret_cast<const char*>(ico->data()),
                        static_cast<qsizetype>(ico->size()));
  return QImage::fromData(data, "ICO");
}

// The picture of an icon file (.ico or .icon), or of a picture file by its extension.
QImage PictureFile(const QString& path, bool* isIcon) {
  // Only the extension decides `*isIcon`, compared in lower case, so "Logo.ICO" counts as an icon.
  // An empty format lets QImageReader pick the decoder itself.
  const QString suffix = QFileInfo(path).suffix().toLower();
  *isIcon = suffix == QLatin1String("ico") || suffix == QLatin1String("icon");
  QImageReader reader(path, *isIcon ? QByteArray("ICO") : QByteArray());
  return reader.read();
}

// A null image passes through as null. Any other picture is forced into ARGB32 and stretched to 32
// x 32 without keeping its shape, so a 64 x 16 bitmap ends up squashed.
QImage Preview32(const QImage& image) {
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32)
      .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QString TBurningForm::TempFolder() const {
  return main_.ProgramFolder() + QStringLiteral("/temp");
}

// Missing files are not an error here; the results of remove are ignored.
void TBurningForm::DeleteAutorunFiles() {
  const QString temp = TempFolder();
  QFile::remove(AutorunPath(temp));
  QFile::remove(IconPath(temp));
}

// mkpath also succeeds when the folder already exists. The old autorun files are then deleted so
// that files from a previous job cannot reach this disc.
bool TBurningForm::PrepareTempFolder() {
  const QString temp = TempFolder();
  if (!QDir().mkpath(temp)) {
    Inform(tr("Cannot create the folder %1.").arg(temp));
    return false;
  }
  DeleteAutorunFiles();
  return true;
}

// Writes the autorun files and adds each one to the disc list as it goes. A failed check informs
// the user and returns false, possibly after the program has already been added. IconFile is
// cleared first, so afterwards it names only an icon written by this call.
bool TBurningForm::WriteAutorunEntries() {
  const QString temp = TempFolder();
  QStringList lines{QStringLiteral("[AutoRun]")};
  IconFile.clear();
  // The program path is read even when auto-run is unchecked, because the auto-icon branch below
  // builds its ICON line from it.
  const QString program = ui_.edtAutoRun->text();
  if (ui_.chkAutoRun->isChecked()) {
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
      Inform(QStringLiteral("The Auto-Run Execute File you enter does not exists."));
      ui_.edtAutoRun->setFocus();
      return false;
    }
    // Only the file name is written, since the program itself is put on the disc list beside
    // autorun.inf. For example, "C:/tools/setup.exe" gives "OPEN=setup.exe".
    lines << QStringLiteral("OPEN=") + QFileInfo(program).fileName();
    AddFileToDiscList(program);
  }
  if (ui_.rdbCustom->isChecked()) {
    const QString icon = ui_.edtIcon->text();
    if (icon.isEmpty() || !QFileInfo(icon).isFile()) {
      Inform(QStringLiteral("The icon file you enter does not exists."));
      ui_.edtIcon->setFocus();
      return false;
    }
    // An icon goes as it was loaded; any other picture becomes a 32 x 32 icon.
    std::string content;
    QFile source(icon);
    // previewIsIcon_ comes from SetPreview or PictureFile. Even then, the raw bytes are kept only
    // when LooksLikeIconFile accepts them; otherwise the code below encodes a fresh icon.
    if (previewIsIcon_ && source.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = source.readAll();
      if (winicon::LooksLikeIconFile(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                               static_cast<size_t>(bytes.size()))))
        content = bytes.toStdString();
    }
    if (content.empty()) {
      // The preview is already 32 x 32, so it is reused. Without a preview, the file is read and
      // shrunk again, and PictureFile also rewrites previewIsIcon_.
      const QImage picture = preview_.isNull() ? Preview32(PictureFile(icon, &previewIsIcon_))
                                               : preview_.convertToFormat(QImage::Format_ARGB32);
      if (picture.isNull()) {
        Inform(tr("The icon file %1 cannot be read as a picture.").arg(icon));
        ui_.edtIcon->setFocus();
        return false;
      }
      // Pixels are copied row by row, and only `width` values from each scan line, so any row
      // padding stays out. A 32 x 32 picture gives 1024 values.
      std::vector<uint32_t> pixels;
      for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        pixels.insert(pixels.end(), row, row + picture.width());
      }
      const auto file = winicon::IconFile(static_cast<uint32_t>(picture.width()),
                                          static_cast<uint32_t>(picture.height()), pixels);
      content.assign(file.begin(), file.end());
    }
    std::string error;
    if (!WriteFileAtomically(IconPath(temp).toStdString(), content, false, &error)) {
      Inform(QString::fromStdString(error));
      return false;
    }
    // IconFile is set only after the write has succeeded.
    IconFile = IconPath(temp);
    lines << QStringLiteral("ICON=") + QFileInfo(IconFile).fileName();
    AddFileToDiscList(IconFile);
  } else if (ui_.rdbAutoIcon->isChecked()) {
    // The icon is taken from the auto-run program's resources, for example "ICON=setup.exe, 0".
    lines << QStringLiteral("ICON=") + QFileInfo(program).fileName() + QStringLiteral(", 0");
  }
  // The list holds more than the "[AutoRun]" header only when an OPEN or ICON entry was added.
  // With neither, no autorun.inf is written.
  if (lines.size() > 1) {
    std::string error;
    // The lines are joined with CRLF, and the last one also ends in CRLF.
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (!WriteFileAtomically(AutorunPath(temp).toStdString(), text.toStdString(), false, &error)) {
      Inform(QString::fromStdString(error));
      return false;
    }
    AddFileToDiscList(AutorunPath(temp));
  }
  return true;
}

void TBurningForm::AddFileToDiscList(const QString& path) {
  main_.AddDiscFiles({path});
}

QImage TBurningForm::PreviewIcon() const {
  return preview_;
}

// previewIsIcon_ can only be true while a preview exists, so a failed load never leaves the icon
// flag set.
void TBurningForm::SetPreview(const QImage& image, bool isIcon) {
  preview_ = Preview32(image);
  previewIsIcon_ = isIcon && !preview_.isNull();
  if (preview_.isNull()) {
    ui_.imgIcon->clear();
  } else {
    ui_.imgIcon->setPixmap(QPixmap::fromImage(preview_));
  }
}

// Runs once for each radio button that turns on. Choosing the auto icon without an auto-run
// program switches back to Blank, and that toggle calls this method again to clear the preview.
// When the program has no icon, the earlier preview stays.
void TBurningForm::IconChoiceChanged() {
  if (ui_.rdbBlank->isChecked()) {
    ui_.edtIcon->setEnabled(false);
    SetPreview(QImage(), false);
  } else if (ui_.rdbCustom->isChecked()) {
    ui_.edtIcon->setEnabled(true);
    IconFileEdited();
  } else if (ui_.rdbAutoIcon->isChecked()) {
    ui_.edtIcon->setEnabled(false);
    if (!ui_.chkAutoRun->isChecked()) {
      Inform(QStringLiteral("Please enter Auto-Run Execute File first."));
      ui_.rdbBlank->setChecked(true);
      return;
    }
    const QImage icon = ProgramIcon(ui_.edtAutoRun->text());
    if (icon.isNull()) {
      Inform(QStringLiteral("The Auto-Run Execute File contains no icon."));
      return;
    }
    SetPreview(icon, true);
  }
}

void TBurningForm::IconFileEdited() {
  const QString path = ui_.edtIcon->text();
  // Edits while another choice is selected are ignored, so clearing the field elsewhere does not
  // wipe an auto-icon preview.
  if (!ui_.rdbCustom->isChecked()) return;
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetPreview(QImage(), false);
    return;
  }
  bool isIcon = false;
  const QImage picture = PictureFile(path, &isIcon);
  SetPreview(picture, isIcon);
}

void TBurningForm::ChooseIconFile() {
  const QString name = Prompter().OpenFileName(
      this, tr("Open Icon"), QString(), QtFileFilter(QStringLiteral("*.ico ; *.bmp|*.ico;*.bmp")));
  if (name.isEmpty()) return;
  // Setting the text fires textChanged, and IconFileEdited then loads the preview when Custom is
  // selected.
  ui_.edtIcon->setText(name);  // the preview reloads
  // A bitmap is drawn stretched into the 32 x 32 preview; an icon stays as loaded.
  QImageReader reader(name, "BMP");
  const QImage bitmap = reader.read();
  // When the chosen file reads as a BMP, it replaces that preview with isIcon false.
  // WriteAutorunEntries then encodes the 32 x 32 picture instead of copying the file.
  if (!bitmap.isNull()) SetPreview(bitmap, false);
}

// A program with no readable icon leaves the current preview as it is.
void TBurningForm::AutoRunFileEdited() {
  if (!ui_.rdbAutoIcon->isChecked()) return;
  const QImage icon = ProgramIcon(ui_.edtAutoRun->text());
  if (!icon.isNull()) SetPreview(icon, true);
}

void TBurningForm::AutoRunToggled() {
  ui_.edtAutoRun->setEnabled(ui_.chkAutoRun->isChecked());
}

void TBurningForm::ChooseAutoRunFile() {
  const QString name = Prompter().OpenFileName(
      this, tr("Open Program"), QString(),
      QtFileFilter(QStringLiteral("EXE Files (*.exe)|*.exe|All Files (*.*)|*.*")));
  if (!name.isEmpty()) ui_.edtAutoRun->setText(name);
}

}  // namespace melvaro
