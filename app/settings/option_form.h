// TOptionForm: the options dialog, "Option". Created once at program start, it lives for
// the whole run and its controls are the live store of the settings: the job windows
// read the boxes, radios and edits below at the moment they need a setting, so a change
// takes effect at once, even when the dialog is then cancelled. OK applies the values to
// the engine and the windows and writes Option.ini; Cancel only closes.
//
// Every control is a public member named as the settings file and the other windows
// know it; its objectName is the member's name and its accessible name its caption.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QAudioOutput;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMediaPlayer;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace melvaro {

class TColorSwatch;
class TDiscBurner;
class TBackdrop;

// What the dialog applies its settings to. Any of them may be missing (tests).
struct TOptionTargets {
  QString programFolder;  // empty: ProgramFolderPath()
  TDiscBurner* burner = nullptr;
  std::function<void(const QString&)> setWorkFolder;  // the main window's work folder
  TBackdrop* startForm = nullptr;                     // the background; owner of the messages
  // Copies the close-disc, test-write, eject-when-done, bootable and show-files boxes
  // into the burn job dialog (at creation).
  std::function<void(const class TOptionForm&)> copyToJobDialog;
  // Sets the dialog's "Close Disc (Finalize)", "Test Write", eject-when-done, "Bootable"
  // and "Show files before burning" boxes from the engine and the burn job dialog, just
  // before the dialog is shown by the Options command.
  std::function<void(class TOptionForm&)> syncBeforeShow;
};

class TOptionForm final : public QDialog {
  Q_OBJECT

 public:
  // Builds every control with its default; nothing is read or applied yet.
  explicit TOptionForm(QWidget* parent = nullptr);
  ~TOptionForm() override;

  // Creation: reads Option.ini into the controls, settles the work folder, loads the
  // skin, applies the values to the engine, the flags, the burn job dialog and the start
  // screen's background.
  void Initialise(const TOptionTargets& targets);
  const TOptionTargets& Targets() const { return targets_; }
  QString ProgramFolder() const { return programFolder_; }
  QString SettingsPath() const;

  // The Options command: syncs the boxes, refreshes the skins list, shows the dialog
  // without blocking, on top, and raises it.
  void ShowOptions();

  // OK's steps; false when OK stopped (a boot setup the engine cannot make a boot
  // record of, a session field that is not a number, a background picture that cannot
  // be loaded, a file that cannot be written) and the dialog stays open.
  bool Accept();
  // Writes every key from the controls, in the file's order. False (and the user told)
  // when the file could not be replaced; the old file is then unchanged.
  bool WriteSettingsFile();
  // Reads the file into the controls (creation step 1, the rest of the steps follow in
  // Initialise).
  void ReadSettingsFile();

  // Settings kept outside the controls: set at creation and by OK.
  bool ArchiveOnly() const { return archiveOnly_; }
  bool ShowFilesFirst() const { return showFiles_; }
  // The job dialog's "Show files before buring" box sets the flag as well as the box.
  void SetShowFilesFirst(bool on) { showFiles_ = on; }
  bool QuickSaveImage() const { return quickSave_; }
  // The session to import before the list is added: 0 none, 255 the last one.
  uint8_t ImportSessionNumber() const { return importSession_; }

  // The image-building options the engine takes from the Burn MP3 page (read live):
  // Rock Ridge on the disc, the boot emulation ("" from the image, "floppy",
  // "hard-disk", "no-emulation"), the boot-info table and the load size (in 512-byte
  // sectors, 0 the whole image) of a no-emulation image, the EFI boot image.
  bool RockRidge() const;
  QString BootMode() const;
  // The boot-info table box counts only while the emulation can be "no emulation".
  bool BootInfoTable() const;
  int BootLoadSize() const;
  QString EfiBootImagePath() const;
  QString BootImagePath() const;

  // The skin in use ("None": the windows unskinned).
  QString SkinName() const { return skinName_; }
  // Refills the skins list from the Skins folder and selects the skin in use.
  void RefreshSkins();
  void ImportSkin();
  void ExportSkin();
  void DeleteSkin();

  // The start screen's background from the Interface page; false (and `error` set) when
  // the picture cannot be loaded (the fill then stays as it was).
  bool ApplyBackground(QString* error);

  // "Test Sound:" commands.
  void PlayTestSound();
  void PauseResumeTestSound();
  void StopTestSound();
  // The sound file the test list names: the event's custom file when its Custom radio
  // is checked, else "None".
  QString TestSoundFile() const;
  QMediaPlayer* Player() const;

  // ---- The controls ----
  QTabWidget* pcOptions = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  // "&General"
  QCheckBox* cbAutoEjectNoDisc = nullptr;
  QCheckBox* cbAutoEjectDone = nullptr;
  QCheckBox* cbExitProgram = nullptr;
  QCheckBox* cbCloseComputer = nullptr;
  QCheckBox* cbDisplayTips = nullptr;
  QCheckBox* cbDetectNewVersion = nullptr;
  QSlider* tbBuffer = nullptr;   // 1..50, the engine's cache in MiB
  QSpinBox* seBuffer = nullptr;  // 1..50, stored as "Buffer"

  // "&Burn MP3 Disc"
  QCheckBox* cbArchiveFiles = nullptr;
  QCheckBox* cbImportSession = nullptr;
  QLineEdit* edSessionNo = nullptr;
  QCheckBox* cbCloseTrack = nullptr;
  QCheckBox* cbCloseDisc = nullptr;
  QCheckBox* cbUnderrun = nullptr;
  QCheckBox* cbJoliet = nullptr;
  QCheckBox* cbRockRidge = nullptr;
  QCheckBox* cbBootable = nullptr;
  QLineEdit* edBootImage = nullptr;
  QToolButton* btnBootImage = nullptr;
  QComboBox* cmbBootMode = nullptr;
  QSpinBox* seBootLoadSize = nullptr;  // 0..65535, 0 the whole image
  QCheckBox* cbBootInfoTable = nullptr;
  QLineEdit* edEfiBootImage = nullptr;
  QToolButton* btnEfiBootImage = nullptr;
  QCheckBox* cbTestWrite = nullptr;
  QCheckBox* cbQuickSaveISO = nullptr;
  QCheckBox* cbShowFiles = nullptr;
  QCheckBox* cbVerify = nullptr;
  QCheckBox* cbIsoChecksum = nullptr;
  QCheckBox* cbPerformOPC = nullptr;

  // "B&urn Audio CD"
  QLineEdit* edWorkDir = nullptr;
  QToolButton* btnWorkDir = nullptr;
  QCheckBox* cbAudioCloseDisc = nullptr;     // always checked
  QCheckBox* cbAudioCloseSession = nullptr;  // always checked
  QCheckBox* cbAudioTestWrite = nullptr;
  QPushButton* lnkTestWriteDetail = nullptr;
  QCheckBox* cbBurnProof = nullptr;
  QCheckBox* cbAudioJoliet = nullptr;
  QCheckBox* cbAudioDiscAtOnce = nullptr;
  QCheckBox* cbAudioCdText = nullptr;
  QSpinBox* seAudioPause = nullptr;  // 0..10 seconds, stored as "Pause"

  // "S&ound"
  QCheckBox* cbSoundBurning = nullptr;
  QRadioButton* rbBurningDefault = nullptr;
  QRadioButton* rbBurningCustom = nullptr;
  QLineEdit* edSoundBurning = nullptr;
  QToolButton* btnSoundBurning = nullptr;
  QCheckBox* cbSoundErasing = nullptr;
  QRadioButton* rbErasingDefault = nullptr;
  QRadioButton* rbErasingCustom = nullptr;
  QLineEdit* edSoundErasing = nullptr;
  QToolButton* btnSoundErasing = nullptr;
  QCheckBox* cbSoundImage = nullptr;
  QRadioButton* rbImageDefault = nullptr;
  QRadioButton* rbImageCustom = nullptr;
  QLineEdit* edSoundImage = nullptr;
  QToolButton* btnSoundImage = nullptr;
  QComboBox* cmbTestSound = nullptr;
  QPushButton* btnPlay = nullptr;
  QPushButton* btnPause = nullptr;
  QPushButton* btnStop = nullptr;
  QMediaPlayer* player = nullptr;  // plays the test and completion sounds
  QAudioOutput* audioOutput = nullptr;

  // "&Interface && Skins"
  QListWidget* lbSkins = nullptr;
  QPushButton* btnImportSkin = nullptr;
  QPushButton* btnExportSkin = nullptr;
  QPushButton* btnDeleteSkin = nullptr;
  QRadioButton* rbColor = nullptr;
  QRadioButton* rbGradient = nullptr;
  QRadioButton* rbImage = nullptr;
  TColorSwatch* swColor = nullptr;
  QToolButton* btnColor = nullptr;
  TColorSwatch* swTopColor = nullptr;
  QToolButton* btnTopColor = nullptr;
  TColorSwatch* swBottomColor = nullptr;
  QToolButton* btnBottomColor = nullptr;
  QLineEdit* edBkImage = nullptr;
  QToolButton* btnBkImage = nullptr;

 protected:
  void done(int result) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildBurnMp3Page();
  QWidget* BuildAudioCdPage();
  QWidget* BuildSoundPage();
  QWidget* BuildInterfacePage();
  void SettleWorkFolder();
  void LoadSkinAtStart();
  void ApplyToEngine();
  // False (and the user told why) when "Bootable" is checked and the boot images and
  // choices cannot make a sound boot record.
  bool CheckBootSetup();
  // The load size and boot-info table apply only to a no-emulation image.
  void EnableNoEmulationControls();
  void SetFlags();
  void BrowseWorkFolder();
  void BrowseSoundFile(QLineEdit* edit);
  void BrowseImageFile(QLineEdit* edit, const QString& caption, const QString& filter);
  void PickColor(TColorSwatch* swatch);
  QWidget* MessageOwner() const;
  void ReportUnplayableSound();

  TOptionTargets targets_;
  QString programFolder_;
  QString skinName_ = QStringLiteral("None");
  bool archiveOnly_ = false;
  bool showFiles_ = false;
  bool quickSave_ = false;
  uint8_t importSession_ = 0;
};

// The program's options dialog (null before it is created). Set by the program start.
TOptionForm* OptionForm();
void SetOptionForm(TOptionForm* form);

}  // namespace melvaro
