// TOptionForm: creation's steps, OK, and the commands of the pages (skins, background,
// test sound, browse buttons).
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <optional>

#include "burner/disc_burner.h"
#include "common/program_files.h"
#include "compilation/boot_images.h"
#include "platform/prompter.h"
#include "settings/backdrop.h"
#include "settings/color_swatch.h"
#include "settings/option_form.h"
#include "settings/skins.h"

namespace melvaro {
namespace {

// Bytes in a mebibyte. The buffer slider counts in MiB, while the engine's cache size is in bytes.
constexpr uint32_t kMiB = 1048576;

// The session to import as the engine's byte: 1..255, -1 for the last session (255), 0 for
// none. Numbers outside -1..255 have no byte and give nullopt.
std::optional<uint8_t> SessionByte(int session) {
  // For example -1 gives 255, 3 gives 3 and 0 gives 0, while 256 or -2 give nullopt.
  if (session == -1) return uint8_t{255};
  if (session < 0 || session > 255) return std::nullopt;
  return static_cast<uint8_t>(session);
}

}  // namespace

// Messages go to the dialog while it is shown. While it is hidden they go to the start screen's
// window, or get no parent when there is no start screen.
QWidget* TOptionForm::MessageOwner() const {
  return isVisible() ? const_cast<TOptionForm*>(this)
                     : (targets_.startForm ? targets_.startForm->BackdropWindow() : nullptr);
}

// The order matters. Option.ini is read into the controls first; then the work folder is checked
// and the skin loaded from those values. After that the engine and flags are taken from the
// controls, and the job-dialog copy and background come last so they see the final values.
void TOptionForm::Initialise(const TOptionTargets& targets) {
  targets_ = targets;
  // An empty programFolder in the targets falls back to ProgramFolderPath().
  programFolder_ = targets.programFolder.isEmpty() ? ProgramFolderPath() : targets.programFolder;
  InstallShippedSkins(programFolder_);
  ReadSettingsFile();
  SettleWorkFolder();
  LoadSkinAtStart();
  ApplyToEngine();
  // FinalizeTrack is set only here; ApplyToEngine, which Accept also calls, leaves it alone.
  if (targets_.burner) targets_.burner->FinalizeTrack = cbCloseTrack->isChecked();
  SetFlags();
  if (targets_.copyToJobDialog) targets_.copyToJobDialog(*this);
  QString error;
  // At start-up a background picture that fails to load is only reported, and initialisation still
  // completes.
  if (!ApplyBackground(&error)) {
    Prompter().MessageBox(
        targets_.startForm ? targets_.startForm->BackdropWindow() : nullptr,
        tr("Can not open the background image. Please click Option to check it out."),
        tr("Information"));
  }
  if (targets_.startForm) targets_.startForm->BackdropWindow()->update();
}

void TOptionForm::SettleWorkFolder() {
  const QString fallback = programFolder_ + QStringLiteral("/temp");
  QString folder = edWorkDir->text();
  // An empty field, or a path that is not a folder, becomes programFolder_/temp. If that folder is
  // missing it is created with its parents; a failure is reported, but the path is still kept.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = fallback;
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    Prompter().MessageBox(targets_.startForm ? targets_.startForm->BackdropWindow() : nullptr,
                          tr("I/O error: cannot create the work folder %1").arg(folder),
                          tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
  }
  edWorkDir->setText(folder);
  // The folder goes into the field and to setWorkFolder even when creating it failed.
  if (targets_.setWorkFolder) targets_.setWorkFolder(folder);
}

void TOptionForm::LoadSkinAtStart() {
  // A skin name other than NoSkinName loads that skin's file from the skins folder; otherwise any
  // loaded skin is removed.
  if (skinName_ != NoSkinName()) {
    LoadSkinFile(SkinFilePath(programFolder_, skinName_));
  } else {
    UnloadSkin();
  }
}

void TOptionForm::ApplyToEngine() {
  TDiscBurner* burner = targets_.burner;
  // Without an engine, the controls' values are not applied anywhere.
  if (!burner) return;
  burner->Compilation().JolietFileSystem = cbJoliet->isChecked();
  burner->FinalizeDisc = cbCloseDisc->isChecked();
  burner->UnderrunProtection = cbUnderrun->isChecked();
  burner->TestWrite = cbTestWrite->isChecked();
  burner->PerformOPC = cbPerformOPC->isChecked();
  // For example, a slider value of 6 gives 6 * 1048576 = 6291456 bytes of cache.
  burner->SetCacheSize(static_cast<uint32_t>(tbBuffer->value()) * kMiB);
  burner->Compilation().BootImageEnabled = cbBootable->isChecked();
  burner->Compilation().BootImagePath = edBootImage->text().toStdString();
  // Beyond the first design: Rock Ridge, the boot entry's emulation and the EFI image.
  // Rock Ridge decides how links are put in, so it is set before any list is compiled.
  burner->Compilation().RockRidge = cbRockRidge->isChecked();
  TBootMode mode = TBootMode::Automatic;
  // A mode text that ParseBootMode rejects leaves the engine's earlier BootMode unchanged.
  if (ParseBootMode(BootMode().toStdString(), mode)) burner->Compilation().BootMode = mode;
  burner->Compilation().EfiBootImagePath = edEfiBootImage->text().toStdString();
  burner->Compilation().BootInfoTable = BootInfoTable();
  burner->Compilation().BootLoadSize = static_cast<uint16_t>(BootLoadSize());
}

// Unlike Accept, this path never blocks: a session field that is not a valid session number
// quietly becomes 0.
void TOptionForm::SetFlags() {
  archiveOnly_ = cbArchiveFiles->isChecked();
  showFiles_ = cbShowFiles->isChecked();
  quickSave_ = cbQuickSaveISO->isChecked();
  // One unsigned byte: -1 (the last session) becomes 255; a field that is not a session
  // number imports nothing.
  importSession_ = cbImportSession->isChecked()
                       ? SessionByte(edSessionNo->text().trimmed().toInt()).value_or(0)
                       : 0;
}

bool TOptionForm::RockRidge() const {
  return cbRockRidge->isChecked();
}

// The boot mode is taken from the combo box item's data, not from its shown text.
QString TOptionForm::BootMode() const {
  return cmbBootMode->currentData().toString();
}

QString TOptionForm::EfiBootImagePath() const {
  return edEfiBootImage->text();
}

QString TOptionForm::BootImagePath() const {
  return edBootImage->text();
}

void TOptionForm::ShowOptions() {
  // syncBeforeShow lets the caller update the form first. The skin list is rebuilt on every show,
  // so skin files added or removed since the last show appear.
  if (targets_.syncBeforeShow) targets_.syncBeforeShow(*this);
  RefreshSkins();
  show();
  raise();
  activateWindow();
}

// Returns false and leaves the dialog open at the first check that fails: boot setup, session
// field, background, or writing Option.ini. The engine is updated right after the boot check, so a
// later failure still leaves the engine with the new settings.
bool TOptionForm::Accept() {
  // A boot setup the engine could not make a sound boot record of never reaches it.
  if (!CheckBootSetup()) return false;
  ApplyToEngine();

  archiveOnly_ = cbArchiveFiles->isChecked();
  showFiles_ = cbShowFiles->isChecked();
  if (cbImportSession->isChecked()) {
    const QString field = edSessionNo->text().trimmed();
    bool isNumber = false;
    const int session = field.toInt(&isNumber);
    // A zero is accepted, but the user is first told that it means no session is imported.
    if (!field.isEmpty() && isNumber && session == 0) {
      Prompter().MessageBox(this, tr("Session to import; Zero means not to import any session"),
                            tr("Information"));
    }
    // For example "2a" or an empty field fails toInt and blocks OK. "300" is a number, but
    // SessionByte rejects it just below.
    if (!isNumber) {
      Prompter().MessageBox(this, tr("'%1' is not a valid integer value").arg(field),
                            tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
      return false;
    }
    const std::optional<uint8_t> byte = SessionByte(session);
    if (!byte) {
      Prompter().MessageBox(
          this,
          tr("'%1' is not a session number: enter 1 to 255, or -1 for the last session").arg(field),
          tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
      return false;
    }
    importSession_ = *byte;
  } else {
    importSession_ = 0;
  }
  quickSave_ = cbQuickSaveISO->isChecked();

  // With nothing selected, the first entry is used; only an empty list ends with no skin.
  if (!lbSkins->currentItem() && lbSkins->count() > 0) lbSkins->setCurrentRow(0);
  const QListWidgetItem* skin = lbSkins->currentItem();
  if (skin && skin->text() != NoSkinName()) {
    LoadSkinFile(SkinFilePath(programFolder_, skin->text()));
    skinName_ = skin->text();
  } else {
    UnloadSkin();
    skinName_ = NoSkinName();
  }

  QString error;
  if (!ApplyBackground(&error)) {
    Prompter().MessageBox(this, error, tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
    return false;
  }
  if (targets_.startForm) targets_.startForm->BackdropWindow()->update();
  // A failed save has already shown its own message. The dialog stays open, while the skin and
  // background just applied remain in force.
  if (!WriteSettingsFile()) return false;
  accept();
  return true;
}

bool TOptionForm::CheckBootSetup() {
  if (!cbBootable->isChecked()) return true;
  TBootMode mode = TBootMode::Automatic;
  ParseBootMode(BootMode().toStdString(), mode);
  const std::string problem =
      BootImageProblem(edBootImage->text().toStdString(), mode, BootInfoTable(),
                       edEfiBootImage->text().toStdString());
  if (problem.empty()) return true;
  Prompter().MessageBox(
      this, tr("The disc cannot be made bootable: %1").arg(QString::fromStdString(problem)),
      tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
  return false;
}

// Only the checked radio counts. Without a start screen, colour and gradient need nothing, and an
// image passes if it loads as a non-null QPixmap.
bool TOptionForm::ApplyBackground(QString* error) {
  TBackdrop* start = targets_.startForm;
  if (rbColor->isChecked()) {
    if (start) start->SetBackgroundColor(swColor->Color());
  } else if (rbGradient->isChecked()) {
    if (start) start->SetBackgroundGradient(swTopColor->Color(), swBottomColor->Color());
  } else if (rbImage->isChecked()) {
    const QString file = edBkImage->text();
    const bool loaded = start ? start->SetBackgroundImage(file) : QPixmap(file).isNull() == false;
    if (!loaded) {
      if (error) *error = tr("Can not load the picture %1").arg(file);
      return false;
    }
  }
  return true;
}

// ---- Skins ----

void TOptionForm::RefreshSkins() {
  // The saved skin is reselected by exact, case-sensitive name. If it is gone, the first entry is
  // selected, or nothing when the list is empty.
  lbSkins->clear();
  lbSkins->addItems(SkinListEntries(programFolder_));
  const auto found = lbSkins->findItems(skinName_, Qt::MatchExactly | Qt::MatchCaseSensitive);
  lbSkins->setCurrentItem(found.isEmpty() ? lbSkins->item(0) : found.front());
}

void TOptionForm::ImportSkin() {
  const QString file =
      Prompter().OpenFileName(this, tr("Import Skins"), QString(),
                              QtFileFilter(QStringLiteral("Skin files (*.mskn)|*.mskn")));
  if (file.isEmpty()) return;
  // The skins folder is created first, so the copy has a destination.
  QDir().mkpath(SkinsFolder(programFolder_));
  CopyFileWithoutOverwrite(
      file, SkinsFolder(programFolder_) + QLatin1Char('/') + QFileInfo(file).fileName());
  RefreshSkins();
}

void TOptionForm::ExportSkin() {
  const QListWidgetItem* skin = lbSkins->currentItem();
  if (!skin) return;
  const QString file =
      Prompter().SaveFileName(this, tr("Export Skins"), QString(),
                              QtFileFilter(QStringLiteral("Skin files (*.mskn)|*.mskn")));
  if (file.isEmpty()) return;
  CopyFileWithoutOverwrite(SkinFilePath(programFolder_, skin->text()), file);
}

void TOptionForm::DeleteSkin() {
  QListWidgetItem* skin = lbSkins->currentItem();
  if (!skin) return;
  if (Prompter().MessageBox(this, tr("Are you sure to delete the skin?"), tr("Information"),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Question) != QMessageBox::Yes) {
    return;
  }
  QFile::remove(SkinFilePath(programFolder_, skin->text()));
  // takeItem only detaches the row from the list, so the item is deleted here.
  delete lbSkins->takeItem(lbSkins->row(skin));
}

// ---- Test sound ----

QString TOptionForm::TestSoundFile() const {
  // Combo indexes 0, 1 and 2 stand for burning, erasing and image building. Each gives its custom
  // file only while its Custom radio is checked.
  const QString none = QStringLiteral("None");
  switch (cmbTestSound->currentIndex()) {
    case 0:
      return rbBurningCustom->isChecked() ? edSoundBurning->text() : none;
    case 1:
      return rbErasingCustom->isChecked() ? edSoundErasing->text() : none;
    case 2:
      return rbImageCustom->isChecked() ? edSoundImage->text() : none;
    default:
      return none;
  }
}

// ---- Browse buttons ----

void TOptionForm::BrowseWorkFolder() {
  // A cancelled pick or a path that is not a folder leaves both the field and the work folder as
  // they were.
  const QString folder = Prompter().FolderName(this, tr("Work Directory:"), edWorkDir->text());
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  edWorkDir->setText(folder);
  if (targets_.setWorkFolder) targets_.setWorkFolder(folder);
}

void TOptionForm::BrowseSoundFile(QLineEdit* edit) {
  // The dialog opens in the folder of the current file. QtFileFilter turns this filter into "*.mp3
  // ; *.wmv ; *.wav ; *.mid (*.mp3 *.wma *.wav *.mid)".
  const QString file = Prompter().OpenFileName(
      this, tr("Select a sound file"), QFileInfo(edit->text()).path(),
      QtFileFilter(QStringLiteral("*.mp3 ; *.wmv ; *.wav ; *.mid|*.mp3;*.wma;*.wav;*.mid")));
  if (!file.isEmpty()) edit->setText(file);
}

void TOptionForm::BrowseImageFile(QLineEdit* edit, const QString& caption, const QString& filter) {
  const QString file =
      Prompter().OpenFileName(this, caption, QFileInfo(edit->text()).path(), QtFileFilter(filter));
  if (!file.isEmpty()) edit->setText(file);
}

void TOptionForm::PickColor(TColorSwatch* swatch) {
  // A cancelled colour dialog gives nullopt, and the swatch keeps its colour.
  const auto color = Prompter().Color(this, tr("Select color"), swatch->Color());
  if (color && color->isValid()) swatch->SetColor(*color);
}

}  // namespace melvaro
