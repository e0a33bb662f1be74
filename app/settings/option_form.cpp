// TOptionForm: the controls and pages. Reading and writing Option.ini is in
// option_file.cpp, OK and the commands of the pages in option_commands.cpp.
#include "settings/option_form.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/color_swatch.h"

namespace melvaro {
namespace {

// The single shared options dialog: OptionForm returns it and SetOptionForm sets it. The
// destructor clears it only while it still points at the form being destroyed, so OptionForm never
// hands out a destroyed form.
TOptionForm* g_optionForm = nullptr;
// Dynamic property on the media player that marks a playback as the test sound. The errorOccurred
// handler in Player reads it and clears it, so only a failing test sound is reported to the user.
constexpr const char* kTestSoundProperty = "melvaroTestSound";

// What a screen reader says for a caption: "&&" is an ampersand, a single "&" only
// marks the shortcut letter.
QString Spoken(const QString& caption) {
  // Example: "&Interface && Skins" gives "Interface & Skins". The lone '&' before 'I' is dropped
  // and "&&" becomes one '&'. A lone '&' at the very end is dropped as well, because the
  // look-ahead fails and the loop skips it.
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      // The ++i steps over the second '&' of a pair, so it is not read again as a shortcut mark.
      // Example: "&&&x" gives "&x".
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// Gives the widget its objectName from the Latin-1 name and its accessible name from the spoken
// caption. It returns the same pointer typed as T, so callers can assign it straight to a typed
// member.
template <typename T>
T* Named(T* widget, const char* name, const QString& caption) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(Spoken(caption));
  return widget;
}

// The caption is also the visible text, so a single '&' in it sets the keyboard shortcut, while
// the accessible name is read without it.
QCheckBox* Check(const char* name, const QString& caption, bool checked) {
  auto* box = Named(new QCheckBox(caption), name, caption);
  box->setChecked(checked);
  return box;
}

QRadioButton* Radio(const char* name, const QString& caption, bool checked) {
  auto* radio = Named(new QRadioButton(caption), name, caption);
  radio->setChecked(checked);
  return radio;
}

// The visible text is only "...", so the hint becomes both the accessible name and the tooltip.
// Otherwise neither a screen reader nor the mouse would say what the button browses for.
QToolButton* Browse(const char* name, const QString& hint) {
  auto* button = Named(new QToolButton, name, hint);
  button->setText(QStringLiteral("..."));
  button->setToolTip(hint);
  return button;
}

QLineEdit* Edit(const char* name, const QString& caption) {
  return Named(new QLineEdit, name, caption);
}

// The object name is optional, and a label made without one keeps an empty objectName. The
// accessible name is always the spoken form of the text.
QLabel* Label(const QString& text, const char* name = nullptr) {
  auto* label = new QLabel(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  label->setAccessibleName(Spoken(text));
  return label;
}

// A plain container for one tab; its objectName names the page.
QWidget* Page(const char* name) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  return page;
}

// Adds the widgets left to right. With stretch, a trailing stretch keeps them packed to the left
// instead of spreading them over the row.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = false) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  if (stretch) row->addStretch(1);
  return row;
}

// Whether the boot emulation `mode` can give a no-emulation entry: "Chosen from the
// image" gives one to any image that is no diskette.
bool CanBeNoEmulation(const QString& mode) {
  // An empty string is the data of the "Chosen from the image" entry, so that entry and
  // "no-emulation" return true. "floppy" and "hard-disk" return false.
  return mode.isEmpty() || mode == QStringLiteral("no-emulation");
}

}  // namespace

TOptionForm* OptionForm() {
  return g_optionForm;
}

void SetOptionForm(TOptionForm* form) {
  g_optionForm = form;
}

TOptionForm::TOptionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TOptionForm"));
  setWindowTitle(tr("Option"));
  setAccessibleName(windowTitle());
  // The dialog is not modal and stays on top. The other windows stay usable while it is open, and
  // it is not hidden behind them.
  setModal(false);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Removes the context-help button from the title bar.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // Creation order of the pages is the order they are shown in.
  pcOptions = new QTabWidget;
  pcOptions->setObjectName(QStringLiteral("pcOptions"));
  pcOptions->setAccessibleName(tr("Option"));
  // The pages are added in this order, so the tab indices run General 0 through Interface 4. The
  // "&&" in the last caption shows a literal ampersand rather than a shortcut mark.
  pcOptions->addTab(BuildGeneralPage(), tr("&General"));
  pcOptions->addTab(BuildBurnMp3Page(), tr("&Burn MP3 Disc"));
  pcOptions->addTab(BuildAudioCdPage(), tr("B&urn Audio CD"));
  pcOptions->addTab(BuildSoundPage(), tr("S&ound"));
  pcOptions->addTab(BuildInterfacePage(), tr("&Interface && Skins"));

  btnOK = Named(new QPushButton(tr("&OK")), "btnOK", tr("&OK"));
  // As the default button, OK is pressed by Enter from any control that does not consume that key.
  btnOK->setDefault(true);
  btnCancel = Named(new QPushButton(tr("&Cancel")), "btnCancel", tr("&Cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcOptions, 1);
  layout->addLayout(buttons);

  // OK runs Accept and ignores its result; Accept itself decides whether the dialog closes. Cancel
  // goes straight to reject, which only closes; the done override still stops the test sound on
  // that path.
  connect(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(610, 500);
}

QMediaPlayer* TOptionForm::Player() const {
  // Player is const but creates the player on first use, so it needs a non-const pointer to store
  // it. Every later call returns the same cached object.
  auto* self = const_cast<TOptionForm*>(this);
  if (player) return player;
  // Created with the first sound: the media back end and the sound server connection
  // behind it are opened only when a sound file is played.
  self->player = new QMediaPlayer(self);
  self->player->setObjectName(QStringLiteral("MediaPlayer"));
  // Only the test sound reports a file that cannot be played; completion sounds fail
  // in silence.
  connect(self->player, &QMediaPlayer::errorOccurred, self, [self] {
    if (!self->player->property(kTestSoundProperty).toBool()) return;
    // The mark is cleared before reporting, so one test playback is reported at most once, even if
    // the player signals more than one error.
    self->player->setProperty(kTestSoundProperty, false);
    self->ReportUnplayableSound();
  });
  return player;
}

TOptionForm::~TOptionForm() {
  if (g_optionForm == this) g_optionForm = nullptr;
}

QWidget* TOptionForm::BuildGeneralPage() {
  QWidget* page = Page("tsGeneral");
  cbAutoEjectNoDisc =
      Check("cbAutoEjectNoDisc", tr("Auto eject the drive if there is no disc in it."), false);
  cbAutoEjectDone =
      Check("cbAutoEjectDone",
            tr("Auto eject the drive when burning or erasing done. (Recommended)"), true);
  cbExitProgram = Check("cbExitProgram", tr("Exit program when burning is finished."), false);
  cbCloseComputer =
      Check("cbCloseComputer", tr("Turn off computer when burning is finished."), false);
  cbDisplayTips = Check("cbDisplayTips", tr("Display Everyday Tips."), true);
  cbDetectNewVersion = Check("cbDetectNewVersion",
                             tr("Auto check the latest version. (Network support needed.)"), false);

  auto* buffer = new QGroupBox(tr("Software Buffer Size:"));
  buffer->setObjectName(QStringLiteral("gbBuffer"));
  buffer->setAccessibleName(buffer->title());
  tbBuffer = Named(new QSlider(Qt::Horizontal), "tbBuffer", tr("Software Buffer Size:"));
  // The slider and the spin box share the range 1..50 and the default of 6 MB. Each is given these
  // values separately here.
  tbBuffer->setRange(1, 50);
  tbBuffer->setValue(6);
  tbBuffer->setTickPosition(QSlider::TicksBelow);
  tbBuffer->setTickInterval(5);
  seBuffer = Named(new QSpinBox, "seBuffer", tr("MB"));
  seBuffer->setRange(1, 50);
  seBuffer->setValue(6);
  auto* grid = new QGridLayout(buffer);
  // The slider spans columns 0 and 1. The Min label sits left in column 0 and the Max label right
  // in column 1, so with equal stretch on both columns they line up under the two ends of the
  // slider.
  grid->addWidget(tbBuffer, 0, 0, 1, 2);
  grid->addWidget(seBuffer, 0, 2);
  grid->addWidget(Label(tr("MB"), "lbBufferUnit"), 0, 3);
  grid->addWidget(Label(tr("Min: 1MB"), "lbBufferMin"), 1, 0, Qt::AlignLeft);
  grid->addWidget(Label(tr("Max: 50MB"), "lbBufferMax"), 1, 1, Qt::AlignRight);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  // The casts give the initializer list a single element type, since the checkbox pointers would
  // otherwise not convert implicitly.
  for (QWidget* w :
       {static_cast<QWidget*>(cbAutoEjectNoDisc), static_cast<QWidget*>(cbAutoEjectDone),
        static_cast<QWidget*>(cbExitProgram), static_cast<QWidget*>(cbCloseComputer),
        static_cast<QWidget*>(cbDisplayTips), static_cast<QWidget*>(cbDetectNewVersion)}) {
    layout->addWidget(w);
  }
  layout->addSpacing(8);
  layout->addWidget(buffer);
  layout->addStretch(1);
  return page;
}

QWidget* TOptionForm::BuildBurnMp3Page() {
  QWidget* page = Page("tsBurnMp3");
  cbArchiveFiles = Check("cbArchiveFiles", tr("Archive files only && Clear Archive Bit"), false);
  cbImportSession = Check("cbImportSession", tr("Import Session"), true);
  const QString sessionHint = tr("Session Number to Import; for Last Session enter -1");
  // The session number is typed as free text, with "-1" meaning the last session. Because it is a
  // line edit, nothing here stops non-numeric input.
  edSessionNo = Named(new QLineEdit(QStringLiteral("-1")), "edSessionNo", sessionHint);
  edSessionNo->setToolTip(sessionHint);
  edSessionNo->setMaximumWidth(60);
  cbCloseTrack = Check("cbCloseTrack", tr("CloseTrack"), true);
  cbCloseDisc = Check("cbCloseDisc", tr("Close Disc (Finalize)"), true);
  cbUnderrun = Check("cbUnderrun", tr("Underrun Protection"), true);
  cbJoliet = Check("cbJoliet", tr("Joliet File System"), true);
  cbJoliet->setToolTip(tr("Long File Name"));
  cbRockRidge = Check("cbRockRidge", tr("Rock Ridge (Linux names, permissions and links)"), true);
  cbBootable = Check("cbBootable", tr("Bootable"), false);
  edBootImage = Edit("edBootImage", tr("Boot image:"));
  btnBootImage = Browse("btnBootImage", tr("Select the boot image"));
  cmbBootMode = Named(new QComboBox, "cmbBootMode", tr("Boot emulation:"));
  // The item data are the mode strings. The first entry's data is an empty string, which
  // CanBeNoEmulation treats as possibly no-emulation.
  cmbBootMode->addItem(tr("Chosen from the image"), QString());
  cmbBootMode->addItem(tr("Floppy disk"), QStringLiteral("floppy"));
  cmbBootMode->addItem(tr("Hard disk"), QStringLiteral("hard-disk"));
  cmbBootMode->addItem(tr("No emulation"), QStringLiteral("no-emulation"));
  // What isolinux, GRUB and other no-emulation loaders need: how much of the image the
  // BIOS loads, and the table of where the image lies that they read at byte 8.
  seBootLoadSize = Named(new QSpinBox, "seBootLoadSize", tr("Load size:"));
  // The range keeps the count within 16 bits. The default of 4 sectors is 4 × 512 = 2048 bytes.
  seBootLoadSize->setRange(0, 65535);
  seBootLoadSize->setValue(4);
  seBootLoadSize->setSuffix(tr(" sectors of 512 bytes"));
  // The special value text replaces the number at the minimum, so 0 is shown as "The whole image"
  // rather than "0 sectors of 512 bytes".
  seBootLoadSize->setSpecialValueText(tr("The whole image"));
  seBootLoadSize->setToolTip(tr("512-byte sectors the BIOS loads; 0 loads the whole image"));
  cbBootInfoTable =
      Check("cbBootInfoTable", tr("Patch the boot-info table (isolinux, GRUB)"), false);
  edEfiBootImage = Edit("edEfiBootImage", tr("EFI boot image:"));
  btnEfiBootImage = Browse("btnEfiBootImage", tr("Select the EFI boot image"));
  cbTestWrite = Check("cbTestWrite", tr("Test Write"), false);
  cbQuickSaveISO = Check("cbQuickSaveISO", tr("Quick Save .ISO"), false);
  cbShowFiles = Check("cbShowFiles", tr("Show files before burning"), false);
  cbVerify = Check("cbVerify", tr("Verify written data"), true);
  cbIsoChecksum = Check("cbIsoChecksum", tr("SHA-256 file beside a built .ISO"), true);
  cbPerformOPC = Check("cbPerformOPC", tr("Perform OPC"), false);

  auto* files = new QGroupBox(tr("File system"));
  files->setObjectName(QStringLiteral("gbFileSystem"));
  auto* filesLayout = new QGridLayout(files);
  filesLayout->addWidget(cbArchiveFiles, 0, 0, 1, 2);
  filesLayout->addWidget(cbImportSession, 1, 0);
  filesLayout->addLayout(Row({Label(tr("Session:"), "lbSessionNo"), edSessionNo}, true), 1, 1);
  filesLayout->addWidget(cbJoliet, 2, 0);
  filesLayout->addWidget(cbRockRidge, 3, 0, 1, 2);

  auto* writing = new QGroupBox(tr("Writing"));
  writing->setObjectName(QStringLiteral("gbWriting"));
  auto* writingLayout = new QGridLayout(writing);
  writingLayout->addWidget(cbCloseTrack, 0, 0);
  writingLayout->addWidget(cbCloseDisc, 0, 1);
  writingLayout->addWidget(cbUnderrun, 1, 0);
  writingLayout->addWidget(cbPerformOPC, 1, 1);
  writingLayout->addWidget(cbTestWrite, 2, 0);
  writingLayout->addWidget(cbQuickSaveISO, 2, 1);
  writingLayout->addWidget(cbShowFiles, 3, 0);
  writingLayout->addWidget(cbVerify, 3, 1);
  writingLayout->addWidget(cbIsoChecksum, 4, 0, 1, 2);

  auto* boot = new QGroupBox(tr("Boot"));
  boot->setObjectName(QStringLiteral("gbBoot"));
  auto* bootLayout = new QGridLayout(boot);
  bootLayout->addWidget(cbBootable, 0, 0, 1, 3);
  bootLayout->addWidget(Label(tr("Boot image:"), "lbBootImage"), 1, 0);
  bootLayout->addWidget(edBootImage, 1, 1);
  bootLayout->addWidget(btnBootImage, 1, 2);
  bootLayout->addWidget(Label(tr("Boot emulation:"), "lbBootMode"), 2, 0);
  bootLayout->addWidget(cmbBootMode, 2, 1, 1, 2);
  bootLayout->addWidget(Label(tr("Load size:"), "lbBootLoadSize"), 3, 0);
  bootLayout->addLayout(Row({seBootLoadSize, cbBootInfoTable}, true), 3, 1, 1, 2);
  bootLayout->addWidget(Label(tr("EFI boot image:"), "lbEfiBootImage"), 4, 0);
  bootLayout->addWidget(edEfiBootImage, 4, 1);
  bootLayout->addWidget(btnEfiBootImage, 4, 2);
  bootLayout->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(files);
  layout->addWidget(writing);
  layout->addWidget(boot);
  layout->addStretch(1);

  // The signal is connected before the first call, and the call right after sets the enabled state
  // for the entry selected at start. Each later change of the emulation then updates the two
  // controls.
  connect(cmbBootMode, &QComboBox::currentIndexChanged, this,
          [this] { EnableNoEmulationControls(); });
  EnableNoEmulationControls();
  connect(btnBootImage, &QToolButton::clicked, this, [this] {
    // The filter is passed as '|'-separated pairs of a description and its semicolon-separated
    // patterns.
    BrowseImageFile(edBootImage, tr("Boot image"),
                    tr("Boot images (*.img *.bin *.ima)|*.img;*.bin;*.ima|All files (*)|*"));
  });
  connect(btnEfiBootImage, &QToolButton::clicked, this, [this] {
    BrowseImageFile(edEfiBootImage, tr("EFI boot image"),
                    tr("EFI boot images (*.img *.efi)|*.img;*.efi|All files (*)|*"));
  });
  return page;
}

void TOptionForm::EnableNoEmulationControls() {
  // Example: when BootMode gives "floppy", CanBeNoEmulation returns false and both controls are
  // disabled. With "" or "no-emulation" they are enabled.
  const bool noEmulation = CanBeNoEmulation(BootMode());
  seBootLoadSize->setEnabled(noEmulation);
  cbBootInfoTable->setEnabled(noEmulation);
}

bool TOptionForm::BootInfoTable() const {
  // The box is tested together with the mode. If it was left checked and the emulation is then
  // switched to "hard-disk", this returns false while the check mark stays.
  return cbBootInfoTable->isChecked() && CanBeNoEmulation(BootMode());
}

int TOptionForm::BootLoadSize() const {
  // Returns the spin box value even while it is disabled; 0 means the whole image.
  return seBootLoadSize->value();
}

QWidget* TOptionForm::BuildAudioCdPage() {
  QWidget* page = Page("tsBurnAudioCd");
  edWorkDir = Edit("edWorkDir", tr("Work Directory:"));
  btnWorkDir = Browse("btnWorkDir", tr("Browse for the work directory"));
  auto* note = Label(
      tr("Note: Work Directory is used for storing temporary files needed in") + QLatin1Char('\n') +
          tr("burning. Please make sure the free space of Work Directory") + QLatin1Char('\n') +
          tr("is equal or more than 700MB if you want to burn MP3 files to ") + QLatin1Char('\n') +
          tr("Audio CD."),
      "lbWorkDirNote");
  // The note already carries its own line breaks, so word wrap is turned off to keep them as
  // written.
  note->setWordWrap(false);
  cbAudioCloseDisc =
      Check("cbAudioCloseDisc", tr("Close disc (Finialize) - Necessary for Audio CD"), true);
  cbAudioCloseSession =
      Check("cbAudioCloseSession", tr("Close Session - Necessary for Audio CD"), true);
  cbAudioTestWrite = Check("cbAudioTestWrite", tr("Test Write (Strongly un-recommend)"), false);
  lnkTestWriteDetail = Named(new QPushButton(tr("(Detail)")), "lnkTestWriteDetail", tr("(Detail)"));
  lnkTestWriteDetail->setFlat(true);
  lnkTestWriteDetail->setCursor(Qt::PointingHandCursor);
  // A dynamic property that a style sheet can select on, so this flat button with its pointing
  // cursor can be styled as a link.
  lnkTestWriteDetail->setProperty("link", true);
  cbBurnProof = Check("cbBurnProof", tr("Use Burn-Proof"), true);
  cbAudioJoliet = Check("cbAudioJoliet", tr("Use Joliet"), true);
  cbAudioDiscAtOnce = Check("cbAudioDiscAtOnce", tr("Disc-at-once (gapless)"), false);
  cbAudioCdText = Check("cbAudioCdText", tr("Write CD-Text"), true);
  seAudioPause = Named(new QSpinBox, "seAudioPause", tr("Pause between tracks (seconds)"));
  seAudioPause->setRange(0, 10);
  seAudioPause->setValue(2);
  auto* pauseLabel = new QLabel(tr("Pause between tracks (seconds):"));
  // The buddy ties the caption to the spin box, so the label describes that control.
  pauseLabel->setBuddy(seAudioPause);

  auto* work = new QGroupBox(tr("Work Directory:"));
  work->setObjectName(QStringLiteral("gbWorkDir"));
  auto* workLayout = new QVBoxLayout(work);
  workLayout->addLayout(Row({edWorkDir, btnWorkDir}));
  workLayout->addWidget(note);

  auto* writing = new QGroupBox(tr("Writing"));
  writing->setObjectName(QStringLiteral("gbAudioWriting"));
  auto* writingLayout = new QVBoxLayout(writing);
  writingLayout->addWidget(cbAudioCloseDisc);
  writingLayout->addWidget(cbAudioCloseSession);
  writingLayout->addLayout(Row({cbAudioTestWrite, lnkTestWriteDetail}, true));
  writingLayout->addWidget(cbBurnProof);
  writingLayout->addWidget(cbAudioJoliet);
  writingLayout->addWidget(cbAudioDiscAtOnce);
  writingLayout->addWidget(cbAudioCdText);
  writingLayout->addLayout(Row({pauseLabel, seAudioPause}, true));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(work);
  layout->addWidget(writing);
  layout->addStretch(1);

  // The two close boxes cannot be cleared: an Audio CD is always closed.
  for (QCheckBox* box : {cbAudioCloseDisc, cbAudioCloseSession}) {
    // Clearing either box re-checks it at once. The setChecked(true) inside emits toggled(true),
    // which the handler ignores, so there is no loop. The box is the connection's context, so the
    // connection ends with the box.
    connect(box, &QCheckBox::toggled, box, [box](bool on) {
      if (!on) box->setChecked(true);
    });
  }
  connect(btnWorkDir, &QToolButton::clicked, this, [this] { BrowseWorkFolder(); });
  return page;
}

QWidget* TOptionForm::BuildSoundPage() {
  QWidget* page = Page("tsSound");
  auto* layout = new QVBoxLayout(page);
  // The fields are references to the form's member pointers, so the loop below writes each new
  // widget straight into its member. The names are in the order box, Default radio, Custom radio,
  // edit, browse button.
  struct TEventControls {
    QCheckBox*& box;
    QRadioButton*& standard;
    QRadioButton*& custom;
    QLineEdit*& edit;
    QToolButton*& browse;
    const char* names[5];
    QString caption;
  };
  TEventControls events[] = {
      {cbSoundBurning,
       rbBurningDefault,
       rbBurningCustom,
       edSoundBurning,
       btnSoundBurning,
       {"cbSoundBurning", "rbBurningDefault", "rbBurningCustom", "edSoundBurning",
        "btnSoundBurning"},
       tr("Play sound when burning done.")},
      {cbSoundErasing,
       rbErasingDefault,
       rbErasingCustom,
       edSoundErasing,
       btnSoundErasing,
       {"cbSoundErasing", "rbErasingDefault", "rbErasingCustom", "edSoundErasing",
        "btnSoundErasing"},
       tr("Play sound when erasing done.")},
      {cbSoundImage,
       rbImageDefault,
       rbImageCustom,
       edSoundImage,
       btnSoundImage,
       {"cbSoundImage", "rbImageDefault", "rbImageCustom", "edSoundImage", "btnSoundImage"},
       tr("Play sound when build ISO done.")},
  };
  for (TEventControls& e : events) {
    // Each pair of radios sits in a group of its own, so the three pairs are exclusive
    // each within itself.
    auto* group = new QGroupBox;
    // Example: "cbSoundBurning" has its first two characters replaced, giving "gbSoundBurning".
    group->setObjectName(QString::fromLatin1(e.names[0]).replace(0, 2, QStringLiteral("gb")));
    e.box = Check(e.names[0], e.caption, true);
    e.standard = Radio(e.names[1], tr("Default"), true);
    e.custom = Radio(e.names[2], tr("Custom"), false);
    // Example of the accessible name: "Play sound when burning done. Custom".
    e.edit = Edit(e.names[3], e.caption + QLatin1Char(' ') + tr("Custom"));
    e.browse = Browse(e.names[4], tr("Select a sound file"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(e.box, 0, 0, 1, 4);
    grid->addWidget(e.standard, 1, 0);
    grid->addWidget(e.custom, 1, 1);
    grid->addWidget(e.edit, 1, 2);
    grid->addWidget(e.browse, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    // Only the edit pointer is captured. The loop variable refers to the local array, which is
    // gone once this function returns, so capturing it would leave the lambda with a dangling
    // reference.
    QLineEdit* edit = e.edit;
    connect(e.browse, &QToolButton::clicked, this, [this, edit] { BrowseSoundFile(edit); });
  }

  auto* test = new QGroupBox(tr("Test Sound:"));
  test->setObjectName(QStringLiteral("gbTestSound"));
  test->setAccessibleName(test->title());
  cmbTestSound = Named(new QComboBox, "cmbTestSound", tr("Test Sound:"));
  // The entries are in the same order as the events above: 0 burning, 1 erasing, 2 build ISO.
  cmbTestSound->addItems({tr("Burning done"), tr("Erasing done"), tr("Build ISO done")});
  btnPlay = Named(new QPushButton(tr("Play")), "btnPlay", tr("Play"));
  btnPause = Named(new QPushButton(tr("Pause \\ Resume")), "btnPause", tr("Pause \\ Resume"));
  btnPause->setToolTip(tr("Pause \\ Resume"));
  btnStop = Named(new QPushButton(tr("Stop")), "btnStop", tr("Stop"));
  auto* testLayout = new QHBoxLayout(test);
  testLayout->addWidget(cmbTestSound, 1);
  testLayout->addWidget(btnPlay);
  testLayout->addWidget(btnPause);
  testLayout->addWidget(btnStop);
  layout->addWidget(test);
  layout->addStretch(1);

  connect(btnPlay, &QPushButton::clicked, this, [this] { PlayTestSound(); });
  connect(btnPause, &QPushButton::clicked, this, [this] { PauseResumeTestSound(); });
  connect(btnStop, &QPushButton::clicked, this, [this] { StopTestSound(); });
  return page;
}

QWidget* TOptionForm::BuildInterfacePage() {
  QWidget* page = Page("tsInterface");
  auto* skins = new QGroupBox(tr("Select a skin"));
  skins->setObjectName(QStringLiteral("gbSkins"));
  skins->setAccessibleName(skins->title());
  lbSkins = Named(new QListWidget, "lbSkins", tr("Select a skin"));
  btnImportSkin = Named(new QPushButton(tr("&Import Skins")), "btnImportSkin", tr("&Import Skins"));
  btnExportSkin = Named(new QPushButton(tr("&Export Skins")), "btnExportSkin", tr("&Export Skins"));
  btnDeleteSkin = Named(new QPushButton(tr("&Delete Skins")), "btnDeleteSkin", tr("&Delete Skins"));
  auto* skinButtons = new QVBoxLayout;
  skinButtons->addWidget(btnImportSkin);
  skinButtons->addWidget(btnExportSkin);
  skinButtons->addWidget(btnDeleteSkin);
  skinButtons->addStretch(1);
  auto* skinsLayout = new QHBoxLayout(skins);
  skinsLayout->addWidget(lbSkins, 1);
  skinsLayout->addLayout(skinButtons);

  auto* background = new QGroupBox(tr("Backgound of start window"));
  background->setObjectName(QStringLiteral("gbBackground"));
  background->setAccessibleName(background->title());
  rbColor = Radio("rbColor", tr("Color"), true);
  rbGradient = Radio("rbGradient", tr("Color gradient"), false);
  rbImage = Radio("rbImage", tr("Image"), false);
  const QString pick = tr("Select color");
  // Creates one swatch and its browse button. Clicking either one opens PickColor for that swatch.
  // The lambda captures `pick` by reference, which holds only because it is called within this
  // function. The connections capture `target` by value, because the `swatch` parameter is a
  // reference to the member.
  auto swatch = [&](TColorSwatch*& swatch, QToolButton*& button, const char* swatchName,
                    const char* buttonName, const QString& caption, const QColor& color) {
    swatch = new TColorSwatch(QString::fromLatin1(swatchName), caption);
    swatch->SetColor(color);
    button = Browse(buttonName, pick);
    TColorSwatch* target = swatch;
    connect(swatch, &QAbstractButton::clicked, this, [this, target] { PickColor(target); });
    connect(button, &QToolButton::clicked, this, [this, target] { PickColor(target); });
  };
  swatch(swColor, btnColor, "swColor", "btnColor", tr("Color"), ColorFromBgr(14653050));
  swatch(swTopColor, btnTopColor, "swTopColor", "btnTopColor", tr("Top color:"),
         ColorFromBgr(10987431));
  swatch(swBottomColor, btnBottomColor, "swBottomColor", "btnBottomColor", tr("Bottom color:"),
         ColorFromBgr(14145495));
  edBkImage = Edit("edBkImage", tr("Image"));
  btnBkImage = Browse("btnBkImage", tr("Select a picture"));

  // Columns: the radio in 0, the right-aligned captions in 1, the swatches in 2 and the browse
  // buttons in 3. Column 1 stretches, so the picture path, which spans columns 1 and 2, takes the
  // spare width.
  auto* grid = new QGridLayout(background);
  grid->addWidget(rbColor, 0, 0);
  grid->addWidget(swColor, 0, 2);
  grid->addWidget(btnColor, 0, 3);
  grid->addWidget(rbGradient, 1, 0);
  grid->addWidget(Label(tr("Top color:"), "lbTopColor"), 1, 1, Qt::AlignRight);
  grid->addWidget(swTopColor, 1, 2);
  grid->addWidget(btnTopColor, 1, 3);
  grid->addWidget(Label(tr("Bottom color:"), "lbBottomColor"), 2, 1, Qt::AlignRight);
  grid->addWidget(swBottomColor, 2, 2);
  grid->addWidget(btnBottomColor, 2, 3);
  grid->addWidget(rbImage, 3, 0);
  grid->addWidget(edBkImage, 3, 1, 1, 2);
  grid->addWidget(btnBkImage, 3, 3);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  // The skins box gets stretch 1, so the list takes any spare height and the background box keeps
  // its natural size.
  layout->addWidget(skins, 1);
  layout->addWidget(background);

  connect(btnImportSkin, &QPushButton::clicked, this, [this] { ImportSkin(); });
  connect(btnExportSkin, &QPushButton::clicked, this, [this] { ExportSkin(); });
  connect(btnDeleteSkin, &QPushButton::clicked, this, [this] { DeleteSkin(); });
  connect(btnBkImage, &QToolButton::clicked, this, [this] {
    // Only .bmp files are offered, and this filter string is not translated.
    BrowseImageFile(edBkImage, tr("Image"), QStringLiteral("Bitmap (*.bmp)|*.bmp"));
  });
  return page;
}

void TOptionForm::done(int result) {
  // Every way the dialog finishes through done (OK's accept, Cancel's reject) stops the test sound
  // before the base class closes the dialog.
  StopTestSound();
  QDialog::done(result);
}

void TOptionForm::hideEvent(QHideEvent* event) {
  // Closing the dialog in any way stops the test sound.
  StopTestSound();
  QDialog::hideEvent(event);
}

}  // namespace melvaro
