// TBurningForm: the controls, the set-up of a job, showing and closing the dialog and
// the boxes' change handlers.
#include "jobs/burning_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "burner/disc_burner.h"
#include "jobs/audio_cd_job.h"
#include "jobs/disc_job.h"
#include "jobs/job_host.h"
#include "jobs/job_registry.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "jobs/speed_list.h"
#include "platform/event_wait.h"
#include "platform/power_off.h"
#include "platform/prompter.h"
#include "platform/worker.h"

namespace melvaro {

namespace {

// The form registered through SetBurningForm. The destructor clears it only while it still points
// at that form.
TBurningForm* programForm = nullptr;

// The accessible name is set only when one is given, so an empty string leaves the widget's own
// name.
template <typename T>
T* Named(T* widget, const char* name, const QString& accessible = QString()) {
  widget->setObjectName(QString::fromLatin1(name));
  if (!accessible.isEmpty()) widget->setAccessibleName(accessible);
  return widget;
}

QCheckBox* Box(const char* name, const QString& text) {
  auto* box = new QCheckBox(text);
  // The '&' mnemonic marker is dropped from the accessible name, so "S&ave" is read as "Save".
  return Named(box, name, QString(text).remove(QLatin1Char('&')));
}

QPushButton* Button(const char* name, const QString& text) {
  auto* button = new QPushButton(text);
  return Named(button, name, QString(text).remove(QLatin1Char('&')));
}

// The button only shows "...", so the hint serves as both its tooltip and its accessible name.
QToolButton* BrowseButton(const char* name, const QString& hint) {
  auto* button = new QToolButton;
  button->setText(QStringLiteral("..."));
  button->setToolTip(hint);
  return Named(button, name, hint);
}

// A caption label above or beside a field, which it names for assistive technology.
QLabel* Caption(const QString& text, QWidget* field) {
  auto* label = new QLabel(text);
  label->setBuddy(field);
  // The buddy lets the label's mnemonic move focus to the field. A name already given through
  // Named is kept.
  if (field->accessibleName().isEmpty()) field->setAccessibleName(text);
  return label;
}

}  // namespace

TBurningForm* BurningForm() {
  return programForm;
}

void SetBurningForm(TBurningForm* form) {
  programForm = form;
}

// The order matters. Controls are built before ConnectHandlers, because the connections need the
// widgets. PrepareJob runs last, because it toggles radio buttons and clears fields whose handlers
// must already be connected. Wait, Now, PowerOff and ExitProgram are members holding callables, so
// each default can be replaced.
TBurningForm::TBurningForm(TJobHost& mainWindow, TJobSettings& settings, TJobRegistry& registry,
                           QWidget* parent)
    : QDialog(parent),
      main_(mainWindow),
      settings_(settings),
      registry_(registry),
      ticker_(CreateTimerTicker()),
      debugLines_(std::make_shared<TDebugLines>()),
      closer_(std::make_unique<TWorker>()) {
  setObjectName(QStringLiteral("TBurningForm"));
  // The dialog stays above other windows but is modeless, so the main window stays usable.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);
  BuildControls();
  ConnectHandlers();
  ticker_->OnTick = [this] { UpdateProgress(); };
  Wait = [](int milliseconds) { WaitWithEvents(milliseconds); };
  Now = [] { return QTime::currentTime(); };
  PowerOff = [] { RequestPowerOff(); };
  // The host is closed first, then its parent. Every top-level window named "TStartForm" is also
  // closed.
  ExitProgram = [this] {
    // Closing the start screen ends the program, even when the main window stays.
    main_.CloseHost();
    if (QWidget* start = main_.HostWindow().parentWidget()) start->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QLatin1String("TStartForm")) window->close();
    }
  };
  discJob_ = std::make_unique<TDiscJob>(main_, settings_);
  ConnectDiscJob();
  // The engine reports from its job threads: the lines only go into the thread-safe list.
  Burner().OnDebugMessage = [lines = debugLines_](TSCSIDevice*, const std::string& message,
                                                  uint8_t) {
    lines->Add(QTime::currentTime(), message);
  };
  PrepareJob(TJobKind::DataDisc);
}

TBurningForm::~TBurningForm() {
  // The worker is released first, then the global pointer is cleared if it is still this form. The
  // engine callback is removed before the disc job goes.
  closer_.reset();
  if (programForm == this) programForm = nullptr;
  Burner().OnDebugMessage = nullptr;
  discJob_.reset();
}

TDiscBurner& TBurningForm::Burner() {
  return main_.Burner();
}

// The old ticker is destroyed by the assignment. The new one has to be rewired to UpdateProgress,
// or no progress would be shown.
void TBurningForm::SetTicker(std::unique_ptr<TProgressTicker> ticker) {
  ticker_ = std::move(ticker);
  ticker_->OnTick = [this] { UpdateProgress(); };
}

// ---------------------------------------------------------------------------------------
// Controls.

void TBurningForm::BuildControls() {
  auto* pages = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildOptionsPage());
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(BuildPreferencePage());
  right->addWidget(BuildBurnIsoPage());
  right->addStretch(1);
  pages->addLayout(left, 0);
  // The right column, with Preference and Burn ISO, takes the spare width.
  pages->addLayout(right, 1);

  auto* notes = new QVBoxLayout;
  for (const QString& text :
       {QStringLiteral("Note for CD-RW: Please make sure the CD-RW disc is not Closed (You can "
                       "change this setting in Options.) . If the rewritable disc is"),
        QStringLiteral("closed, please erase (Quick Erase or Full Erase) the CD-RW disc before "
                       "the burning.")}) {
    auto* note = new QLabel(text);
    note->setStyleSheet(QStringLiteral("color: #008080;"));
    notes->addWidget(note);
  }
  ui_.btnCancel = Button("btnCancel", tr("Cancel"));
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(notes, 1);
  bottom->addWidget(ui_.btnCancel, 0, Qt::AlignBottom);

  // The set-up pages and the progress page are never shown together; while a job runs
  // the log takes all the height the set-up pages leave.
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(pages, 0);
  // The progress page gets stretch 1, so the log grows with the dialog.
  whole->addWidget(BuildProgressPage(), 1);
  whole->addLayout(bottom);
  resize(700, 520);
}

QWidget* TBurningForm::BuildOptionsPage() {
  ui_.gpbOption = Named(new QGroupBox(tr("Options")), "gpbOption", tr("Options"));
  auto* layout = new QVBoxLayout(ui_.gpbOption);
  ui_.cbspeed = Named(new QComboBox, "cbspeed");
  // Sized for 16 characters, so longer speed entries stay readable.
  ui_.cbspeed->setMinimumContentsLength(16);
  layout->addWidget(Caption(tr("Burning Speed:"), ui_.cbspeed));
  layout->addWidget(ui_.cbspeed);

  // Data and audio boxes sit in separate containers, so PrepareJob shows one set by switching a
  // single widget.
  ui_.dataBoxes = new QWidget;
  ui_.dataBoxes->setObjectName(QStringLiteral("dataBoxes"));
  auto* data = new QVBoxLayout(ui_.dataBoxes);
  data->setContentsMargins(0, 0, 0, 0);
  ui_.cCloseDisc = Box("cCloseDisc", tr("Close disc (Finialize)"));
  ui_.cTestWrite = Box("cTestWrite", tr("Test write"));
  ui_.cEject = Box("cEject", tr("Eject the disc after done"));
  ui_.cBootable = Box("cBootable", tr("Bootable"));
  ui_.cShowFiles = Box("cShowFiles", tr("Show files before buring"));
  ui_.cVerify = Box("cVerify", tr("Verify written data"));
  ui_.cChecksum = Box("cChecksum", tr("Write a SHA-256 file"));
  for (QCheckBox* box : {ui_.cCloseDisc, ui_.cTestWrite, ui_.cEject, ui_.cBootable, ui_.cShowFiles,
                         ui_.cVerify, ui_.cChecksum})
    data->addWidget(box);
  layout->addWidget(ui_.dataBoxes);

  ui_.audioBoxes = new QWidget;
  ui_.audioBoxes->setObjectName(QStringLiteral("audioBoxes"));
  auto* audio = new QVBoxLayout(ui_.audioBoxes);
  audio->setContentsMargins(0, 0, 0, 0);
  ui_.CloseDisc0 = Box("CloseDisc0", tr("Close Disc (Finialize)  - Necessary for Audio CD"));
  ui_.CloseSession0 = Box("CloseSession0", tr("Close Session - Necessary for Audio CD"));
  ui_.Eject0 = Box("Eject0", tr("Eject the disc after done"));
  ui_.TestWrite0 = Box("TestWrite0", tr("Test Write (Strongly un-recommend)"));
  ui_.BurnProof0 = Box("BurnProof0", tr("Use Burn-Proof"));
  ui_.Joliet0 = Box("Joliet0", tr("Use Joliet"));
  ui_.DiscAtOnce0 = Box("DiscAtOnce0", tr("Disc-at-once (gapless)"));
  ui_.CdText0 = Box("CdText0", tr("Write CD-Text"));
  // Both close boxes start checked, and BoxChanged checks them again when unchecked, so they
  // always stay on.
  ui_.CloseDisc0->setChecked(true);
  ui_.CloseSession0->setChecked(true);
  for (QCheckBox* box : {ui_.CloseDisc0, ui_.CloseSession0, ui_.Eject0, ui_.TestWrite0,
                         ui_.BurnProof0, ui_.Joliet0, ui_.DiscAtOnce0, ui_.CdText0})
    audio->addWidget(box);
  layout->addWidget(ui_.audioBoxes);

  ui_.btnAdvance = Button("btnAdvance", tr("&Advance"));
  ui_.btnStartBurn = Button("btnStartBurn", tr("&Start"));
  // As the default button, Start is pressed by Enter.
  ui_.btnStartBurn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui_.btnAdvance);
  buttons->addStretch(1);
  buttons->addWidget(ui_.btnStartBurn);
  layout->addStretch(1);
  layout->addLayout(buttons);
  return ui_.gpbOption;
}

QWidget* TBurningForm::BuildPreferencePage() {
  ui_.gpbPreference = Named(new QGroupBox(tr("Preference")), "gpbPreference", tr("Preference"));
  auto* layout = new QVBoxLayout(ui_.gpbPreference);

  // The row is wrapped in a widget so PrepareJob can hide the caption and the field together.
  ui_.labelRow = new QWidget;
  ui_.labelRow->setObjectName(QStringLiteral("labelRow"));
  auto* labelRow = new QHBoxLayout(ui_.labelRow);
  labelRow->setContentsMargins(0, 0, 0, 0);
  ui_.edtLabel = Named(new QLineEdit, "edtLabel");
  labelRow->addWidget(Caption(tr("Volume Label of Disc"), ui_.edtLabel));
  labelRow->addWidget(ui_.edtLabel, 1);
  layout->addWidget(ui_.labelRow);

  ui_.isoRow = new QWidget;
  ui_.isoRow->setObjectName(QStringLiteral("isoRow"));
  auto* isoRow = new QHBoxLayout(ui_.isoRow);
  isoRow->setContentsMargins(0, 0, 0, 0);
  ui_.edtISO = Named(new QLineEdit, "edtISO");
  ui_.btnISO = BrowseButton("btnISO", tr("Choose the .ISO file to build"));
  isoRow->addWidget(Caption(tr(".ISO File Name:"), ui_.edtISO));
  isoRow->addWidget(ui_.edtISO, 1);
  isoRow->addWidget(ui_.btnISO);
  layout->addWidget(ui_.isoRow);
  ui_.chkQuick = Box("chkQuick", tr("Quick save .ISO"));
  layout->addWidget(ui_.chkQuick);

  ui_.gpbIcon = Named(new QGroupBox(tr("Disk Icon")), "gpbIcon", tr("Disk Icon"));
  auto* icon = new QGridLayout(ui_.gpbIcon);
  ui_.rdbBlank = Named(new QRadioButton(tr("Blank (Default)")), "rdbBlank", tr("Blank (Default)"));
  ui_.rdbCustom = Named(new QRadioButton(tr("Custom Icon")), "rdbCustom", tr("Custom Icon"));
  ui_.rdbAutoIcon = Named(new QRadioButton(tr("Icon of Auto Run Execute File")), "rdbAutoIcon",
                          tr("Icon of Auto Run Execute File"));
  ui_.edtIcon = Named(new QLineEdit, "edtIcon", tr("Custom Icon file"));
  ui_.btnIcon = BrowseButton("btnIcon", tr("Choose the icon file"));
  ui_.imgIcon = Named(new QLabel, "imgIcon", tr("Icon preview"));
  ui_.imgIcon->setFixedSize(32, 32);
  ui_.imgIcon->setFrameShape(QFrame::StyledPanel);
  ui_.imgIcon->setAlignment(Qt::AlignCenter);
  // A QButtonGroup is exclusive by default, so exactly one icon choice stays on.
  auto* choice = new QButtonGroup(this);
  for (QRadioButton* button : {ui_.rdbBlank, ui_.rdbCustom, ui_.rdbAutoIcon})
    choice->addButton(button);
  icon->addWidget(ui_.rdbBlank, 0, 0, 1, 2);
  // The preview spans rows 0 and 1 at the right, beside the first two choices.
  icon->addWidget(ui_.imgIcon, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
  icon->addWidget(ui_.rdbCustom, 1, 0, 1, 2);
  icon->addWidget(ui_.edtIcon, 2, 0, 1, 2);
  icon->addWidget(ui_.btnIcon, 2, 2);
  icon->addWidget(ui_.rdbAutoIcon, 3, 0, 1, 3);
  icon->setColumnStretch(1, 1);
  layout->addWidget(ui_.gpbIcon);

  ui_.gpbAutoRun =
      Named(new QGroupBox(tr("Auto Run Execute File")), "gpbAutoRun", tr("Auto Run Execute File"));
  auto* autoRun = new QGridLayout(ui_.gpbAutoRun);
  ui_.chkAutoRun = Box("chkAutoRun", tr("Use Auto-Run Execute File"));
  ui_.edtAutoRun = Named(new QLineEdit, "edtAutoRun");
  ui_.btnAutoRun = BrowseButton("btnAutoRun", tr("Choose the program that runs"));
  autoRun->addWidget(ui_.chkAutoRun, 0, 0, 1, 2);
  autoRun->addWidget(Caption(tr("File that auto run"), ui_.edtAutoRun), 1, 0, 1, 2);
  autoRun->addWidget(ui_.edtAutoRun, 2, 0);
  autoRun->addWidget(ui_.btnAutoRun, 2, 1);
  layout->addWidget(ui_.gpbAutoRun);
  return ui_.gpbPreference;
}

QWidget* TBurningForm::BuildBurnIsoPage() {
  ui_.gpbBurnISO = Named(new QGroupBox(tr("Burn .ISO to CD \\ DVD")), "gpbBurnISO",
                         tr("Burn .ISO to CD \\ DVD"));
  auto* layout = new QGridLayout(ui_.gpbBurnISO);
  ui_.edtSourceISO = Named(new QLineEdit, "edtSourceISO");
  // The path is read-only, so it can only change through the browse button.
  ui_.edtSourceISO->setReadOnly(true);
  ui_.btnSourceISO = BrowseButton("btnSourceISO", tr("Choose the .ISO file to burn"));
  ui_.cmbDriveISO = Named(new QComboBox, "cmbDriveISO");
  layout->addWidget(Caption(tr("Source .ISO File:"), ui_.edtSourceISO), 0, 0, 1, 2);
  layout->addWidget(ui_.edtSourceISO, 1, 0);
  layout->addWidget(ui_.btnSourceISO, 1, 1);
  layout->addWidget(Caption(tr("Destination Drive"), ui_.cmbDriveISO), 2, 0, 1, 2);
  layout->addWidget(ui_.cmbDriveISO, 3, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  return ui_.gpbBurnISO;
}

QWidget* TBurningForm::BuildProgressPage() {
  ui_.gpbProgress =
      Named(new QGroupBox(tr("Progress and Log")), "gpbProgress", tr("Progress and Log"));
  auto* layout = new QGridLayout(ui_.gpbProgress);
  auto value = [](const char* name, const QString& caption) {
    // The caption also becomes the value label's accessible name, as the visible caption is a
    // separate label.
    auto* label = Named(new QLabel, name, caption);
    label->setMinimumWidth(110);
    return label;
  };
  ui_.lSize = value("lSize", tr("Total Size:"));
  ui_.labFinished = value("labFinished", tr("Finished:"));
  ui_.labElapse = value("labElapse", tr("Elapse Time:"));
  ui_.labRemain = value("labRemain", tr("Remain Time:"));
  layout->addWidget(new QLabel(tr("Total Size:")), 0, 0);
  layout->addWidget(ui_.lSize, 0, 1);
  layout->addWidget(new QLabel(tr("Finished:")), 0, 2);
  layout->addWidget(ui_.labFinished, 0, 3);
  layout->addWidget(new QLabel(tr("Elapse Time:")), 1, 0);
  layout->addWidget(ui_.labElapse, 1, 1);
  layout->addWidget(new QLabel(tr("Remain Time:")), 1, 2);
  layout->addWidget(ui_.labRemain, 1, 3);

  auto bar = [](const char* name, const QString& caption) {
    auto* bar = Named(new QProgressBar, name, caption);
    bar->setTextVisible(false);
    // All bars run from 0 to 100 with no text. Callers clamp values into this range.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
  };
  ui_.pcd = bar("pcd", tr("Progress:"));
  ui_.labProgress = Named(new QLabel, "labProgress", tr("Progress percentage"));
  ui_.labProgress->setMinimumWidth(40);
  layout->addWidget(new QLabel(tr("Progress:")), 2, 0);
  layout->addWidget(ui_.pcd, 2, 1, 1, 2);
  layout->addWidget(ui_.labProgress, 2, 3);
  // Each buffer bar gets a named panel that holds only that bar.
  auto panel = [](const char* name, QProgressBar* inside) {
    auto* panel = new QWidget;
    panel->setObjectName(QString::fromLatin1(name));
    auto* box = new QHBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(inside);
    return panel;
  };
  ui_.pBuf = bar("pBuf", tr("Software Buffer Status:"));
  ui_.panBuf = panel("panBuf", ui_.pBuf);
  ui_.pHBuf = bar("pHBuf", tr("Device Buffer Status:"));
  ui_.panHBuf = panel("panHBuf", ui_.pHBuf);
  layout->addWidget(new QLabel(tr("Software Buffer Status:")), 3, 0);
  layout->addWidget(ui_.panBuf, 3, 1, 1, 3);
  layout->addWidget(new QLabel(tr("Device Buffer Status:")), 4, 0);
  layout->addWidget(ui_.panHBuf, 4, 1, 1, 3);

  ui_.memo1 = Named(new QTextEdit, "memo1", tr("Log:"));
  ui_.memo1->setReadOnly(true);
  // The form filters the log's events itself.
  ui_.memo1->installEventFilter(this);
  // Log lines are never wrapped, and both scroll bars always show.
  ui_.memo1->setLineWrapMode(QTextEdit::NoWrap);
  ui_.memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ui_.memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(new QLabel(tr("Log:")), 5, 0, 1, 4);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(ui_.memo1, 1);
  auto* logButtons = new QVBoxLayout;
  ui_.btnSave = Button("btnSave", tr("S&ave"));
  ui_.btnPrint = Button("btnPrint", tr("&Print"));
  ui_.btnClear = Button("btnClear", tr("&Clear"));
  ui_.btnDetails = Button("btnDetails", tr("De&tails"));
  ui_.btnDetails->setToolTip(tr("The drive's own reports of this job"));
  for (QPushButton* b : {ui_.btnSave, ui_.btnPrint, ui_.btnClear, ui_.btnDetails})
    logButtons->addWidget(b);
  logButtons->addStretch(1);
  logRow->addLayout(logButtons);
  layout->addLayout(logRow, 6, 0, 1, 4);
  layout->setRowStretch(6, 1);

  ui_.btnAbort = Button("btnAbort", tr("&Abort"));
  ui_.btnSaveISO = Button("btnSaveISO", tr("Save &ISO"));
  ui_.btnCloseTrack = Button("btnCloseTrack", tr("&Close Track"));
  ui_.btnEject = Button("btnEject", tr("&Done and Eject"));
  auto* jobButtons = new QHBoxLayout;
  jobButtons->addWidget(ui_.btnAbort);
  jobButtons->addStretch(1);
  for (QPushButton* b : {ui_.btnSaveISO, ui_.btnCloseTrack, ui_.btnEject}) jobButtons->addWidget(b);
  layout->addLayout(jobButtons, 7, 0, 1, 4);
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(3, 1);
  return ui_.gpbProgress;
}

void TBurningForm::ConnectHandlers() {
  for (QCheckBox* box :
       {ui_.cCloseDisc, ui_.cTestWrite, ui_.cEject, ui_.Eject0, ui_.cBootable, ui_.cShowFiles,
        ui_.cVerify, ui_.cChecksum, ui_.CloseDisc0, ui_.CloseSession0, ui_.BurnProof0, ui_.Joliet0,
        ui_.DiscAtOnce0, ui_.CdText0}) {
    // Each box passes itself, so one BoxChanged tells the boxes apart. TestWrite0 is left out of
    // the list because it has its own handler below.
    connect(box, &QCheckBox::toggled, this, [this, box](bool value) { BoxChanged(box, value); });
  }
  connect(ui_.TestWrite0, &QCheckBox::toggled, this, &TBurningForm::AudioTestWriteChanged);
  connect(ui_.btnStartBurn, &QPushButton::clicked, this, &TBurningForm::Start);
  connect(ui_.btnAdvance, &QPushButton::clicked, this, &TBurningForm::Advance);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TBurningForm::close);
  connect(ui_.btnAbort, &QPushButton::clicked, this, &TBurningForm::Abort);
  connect(ui_.btnSaveISO, &QPushButton::clicked, this, &TBurningForm::SaveIso);
  connect(ui_.btnCloseTrack, &QPushButton::clicked, this, &TBurningForm::CloseTrack);
  connect(ui_.btnEject, &QPushButton::clicked, this, &TBurningForm::DoneAndEject);
  connect(ui_.btnSave, &QPushButton::clicked, this, &TBurningForm::SaveLogCommand);
  connect(ui_.btnPrint, &QPushButton::clicked, this, &TBurningForm::PrintLog);
  connect(ui_.btnClear, &QPushButton::clicked, this, &TBurningForm::ClearLog);
  connect(ui_.btnDetails, &QPushButton::clicked, this, &TBurningForm::ShowDetails);
  connect(ui_.btnISO, &QToolButton::clicked, this, &TBurningForm::ChooseIsoFile);
  connect(ui_.btnSourceISO, &QToolButton::clicked, this, &TBurningForm::ChooseSourceIso);
  // PrepareJob blocks this signal while it refills the list, so SelectIsoDrive runs only on real
  // choices.
  connect(ui_.cmbDriveISO, &QComboBox::currentIndexChanged, this, &TBurningForm::SelectIsoDrive);
  for (QRadioButton* button : {ui_.rdbBlank, ui_.rdbCustom, ui_.rdbAutoIcon}) {
    // Only the button turning on calls IconChoiceChanged, so one change of choice makes one call,
    // not two.
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) IconChoiceChanged();
    });
  }
  // textChanged also fires on clear() and setText(), so PrepareJob and ChooseIconFile both reach
  // IconFileEdited.
  connect(ui_.edtIcon, &QLineEdit::textChanged, this, &TBurningForm::IconFileEdited);
  connect(ui_.btnIcon, &QToolButton::clicked, this, &TBurningForm::ChooseIconFile);
  connect(ui_.edtAutoRun, &QLineEdit::textChanged, this, &TBurningForm::AutoRunFileEdited);
  connect(ui_.chkAutoRun, &QCheckBox::toggled, this, &TBurningForm::AutoRunToggled);
  connect(ui_.btnAutoRun, &QToolButton::clicked, this, &TBurningForm::ChooseAutoRunFile);
}

// ---------------------------------------------------------------------------------------
// Set-up and showing.

void TBurningForm::PrepareJob(TJobKind kind) {
  // Each job starts from a clean icon and auto-run state. Checking Blank calls IconChoiceChanged
  // only if Blank was not already on, so SetPreview clears the preview either way.
  job_.Kind = kind;
  setWindowTitle(JobTitle(kind));
  ui_.rdbBlank->setChecked(true);
  ui_.edtIcon->clear();
  SetPreview(QImage(), false);
  ui_.chkAutoRun->setChecked(false);
  ui_.edtAutoRun->clear();
  ui_.edtIcon->setEnabled(false);
  ui_.edtAutoRun->setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(ui_.btnAdvance), static_cast<QWidget*>(ui_.btnStartBurn),
                     static_cast<QWidget*>(ui_.btnCancel)})
    w->setVisible(true);
  for (QProgressBar* bar : {ui_.pcd, ui_.pBuf, ui_.pHBuf}) bar->setValue(0);

  // The data boxes are shared by the data disc, image build and image burn jobs.
  const auto dataBoxes = [this, kind] {
    ui_.dataBoxes->setVisible(true);
    ui_.audioBoxes->setVisible(false);
    // A burn is verified; an image built gets its checksum file.
    ui_.cVerify->setVisible(kind != TJobKind::BuildImage);
    ui_.cChecksum->setVisible(kind == TJobKind::BuildImage);
  };
  if (kind == TJobKind::DataDisc) {
    dataBoxes();
    ui_.gpbProgress->setVisible(false);
    ui_.gpbPreference->setVisible(true);
    ui_.gpbPreference->setEnabled(true);
    ui_.gpbPreference->setTitle(tr("Preference"));
    ui_.labelRow->setVisible(true);
    ui_.isoRow->setVisible(false);
    ui_.chkQuick->setVisible(false);
    ui_.edtLabel->setText(QStringLiteral("MP3 Disc"));
    ui_.gpbOption->setVisible(true);
    ui_.gpbBurnISO->setVisible(false);
  } else if (kind == TJobKind::AudioCd) {
    ui_.dataBoxes->setVisible(false);
    ui_.audioBoxes->setVisible(true);
    ui_.gpbProgress->setVisible(false);
    ui_.gpbPreference->setVisible(true);
    // For Audio CD the Preference page stays visible but disabled, with a title that says why.
    ui_.gpbPreference->setEnabled(false);
    ui_.gpbPreference->setTitle(tr("Preference - Not available for Audio CD burning"));
    ui_.labelRow->setVisible(true);
    ui_.isoRow->setVisible(false);
    ui_.chkQuick->setVisible(false);
    ui_.edtLabel->setText(QStringLiteral("Audio CD"));
    ui_.gpbOption->setVisible(true);
    ui_.gpbBurnISO->setVisible(false);
    // The audio set-up runs after the page is laid out. It does nothing when no audio job is set.
    PrepareAudioJob();
  } else if (kind == TJobKind::BuildImage) {
    dataBoxes();
    ui_.labelRow->setVisible(false);
    ui_.isoRow->setVisible(true);
    ui_.edtISO->clear();
    ui_.chkQuick->setVisible(true);
    ui_.chkQuick->setChecked(settings_.Value(TJobSetting::QuickSaveIso));
    ui_.gpbProgress->setVisible(false);
    ui_.gpbPreference->setVisible(true);
    ui_.gpbPreference->setEnabled(true);
    ui_.gpbPreference->setTitle(tr("Preference"));
    ui_.gpbOption->setVisible(true);
    ui_.gpbBurnISO->setVisible(false);
  } else if (kind == TJobKind::BurnImage) {
    dataBoxes();
    ui_.gpbProgress->setVisible(false);
    ui_.gpbPreference->setVisible(false);
    ui_.gpbOption->setVisible(true);
    ui_.gpbBurnISO->setVisible(true);
    ui_.edtSourceISO->clear();
    // The blocker lives until the end of this branch, so setCurrentIndex(0) below raises no signal
    // either.
    const QSignalBlocker quiet(ui_.cmbDriveISO);
    ui_.cmbDriveISO->clear();
    for (const std::string& entry : Burner().DeviceList())
      ui_.cmbDriveISO->addItem(QString::fromStdString(entry));
    // With no device, the index is -1, meaning nothing is selected.
    ui_.cmbDriveISO->setCurrentIndex(ui_.cmbDriveISO->count() > 0 ? 0 : -1);
  }
}

// Runs on each program-driven show. Audio speeds come from PrepareAudioJob, so only other jobs
// refill the speed list from the burner.
void TBurningForm::ApplyShowState() {
  ui_.btnStartBurn->setEnabled(true);
  if (job_.Kind != TJobKind::AudioCd) FillSpeedList(*ui_.cbspeed, Burner());
  const auto copy = [this](QCheckBox* box, TJobSetting setting) {
    const bool value = settings_.Value(setting);
    // toggled fires only on a real change. When a box already matches the setting, BoxChanged is
    // called directly so the burner still receives the value. For example, TestWrite saved true
    // with the box already checked still sets burner.TestWrite.
    if (box->isChecked() != value) {
      box->setChecked(value);  // runs the change handler
    } else {
      BoxChanged(box, value);
    }
  };
  copy(ui_.cCloseDisc, TJobSetting::CloseDisc);
  copy(ui_.cTestWrite, TJobSetting::TestWrite);
  copy(ui_.cEject, TJobSetting::AutoEjectDone);
  // Both eject boxes read the same setting, so the data and audio pages always agree.
  copy(ui_.Eject0, TJobSetting::AutoEjectDone);
  copy(ui_.cBootable, TJobSetting::Bootable);
  copy(ui_.cShowFiles, TJobSetting::ShowFiles);
  copy(ui_.cVerify, TJobSetting::Verify);
  copy(ui_.cChecksum, TJobSetting::IsoChecksum);
  {
    // Copying the setting asks nothing: the user chose it in the options dialog.
    const QSignalBlocker quiet(ui_.TestWrite0);
    ui_.TestWrite0->setChecked(settings_.Value(TJobSetting::AudioTestWrite));
  }
  copy(ui_.BurnProof0, TJobSetting::AudioBurnProof);
  copy(ui_.Joliet0, TJobSetting::AudioJoliet);
  copy(ui_.DiscAtOnce0, TJobSetting::AudioDiscAtOnce);
  copy(ui_.CdText0, TJobSetting::AudioCdText);
}

void TBurningForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Program-driven shows are centred and refreshed; shows that come from the window system are
  // left alone.
  if (!event->spontaneous()) {
    if (QWidget* over = main_.HostWindow().isVisible() ? &main_.HostWindow() : nullptr) {
      // The dialog's centre is moved onto the host's centre, or onto the primary screen's work
      // area when the host is hidden.
      move(over->geometry().center() - rect().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
    ApplyShowState();
  }
}

void TBurningForm::closeEvent(QCloseEvent* event) {
  // A running job cannot be closed; the dialog is minimized instead. ReturnToMainWindow shows the
  // host in both cases.
  if (job_.Running) {
    event->ignore();
    showMinimized();
  } else {
    event->accept();
  }
  if (ReturnToMainWindow) main_.HostWindow().show();
}

void TBurningForm::reject() {
  // QDialog's Esc hides the dialog without a close event, which would leave the
  // program with no window at all.
  close();
}

// Data boxes write both the burner field and the setting; audio boxes write only the setting,
// which StartAudioCd reads from the controls.
void TBurningForm::BoxChanged(QCheckBox* box, bool value) {
  TDiscBurner& burner = Burner();
  if (box == ui_.cCloseDisc) {
    burner.FinalizeDisc = value;
    settings_.SetValue(TJobSetting::CloseDisc, value);
  } else if (box == ui_.cTestWrite) {
    burner.TestWrite = value;
    settings_.SetValue(TJobSetting::TestWrite, value);
  } else if (box == ui_.cEject || box == ui_.Eject0) {
    settings_.SetValue(TJobSetting::AutoEjectDone, value);
  } else if (box == ui_.cBootable) {
    // The boot image path is read from the settings each time the box changes, so it follows the
    // current settings.
    burner.Compilation().BootImageEnabled = value;
    burner.Compilation().BootImagePath = settings_.BootImage().toStdString();
    settings_.SetValue(TJobSetting::Bootable, value);
  } else if (box == ui_.cShowFiles) {
    settings_.SetValue(TJobSetting::ShowFiles, value);
  } else if (box == ui_.cVerify) {
    settings_.SetValue(TJobSetting::Verify, value);
  } else if (box == ui_.cChecksum) {
    settings_.SetValue(TJobSetting::IsoChecksum, value);
  } else if (box == ui_.CloseDisc0 || box == ui_.CloseSession0) {
    // Checking the box again fires toggled with true, which lands here and does nothing, so it
    // cannot loop.
    if (!value) box->setChecked(true);
  } else if (box == ui_.BurnProof0) {
    settings_.SetValue(TJobSetting::AudioBurnProof, value);
  } else if (box == ui_.Joliet0) {
    settings_.SetValue(TJobSetting::AudioJoliet, value);
  } else if (box == ui_.DiscAtOnce0) {
    settings_.SetValue(TJobSetting::AudioDiscAtOnce, value);
    // CD-Text is written in the lead-in of a disc written at once.
    ui_.CdText0->setEnabled(value);
  } else if (box == ui_.CdText0) {
    settings_.SetValue(TJobSetting::AudioCdText, value);
  }
}

void TBurningForm::AudioTestWriteChanged(bool checked) {
  // Only checking asks the question. The blocker keeps the reset to unchecked from calling this
  // method again, and the setting is saved from the box's final state.
  if (checked) {
    const QString lines = QStringLiteral("\n\r");
    const QString question =
        QStringLiteral("The Audio CD will not be closed truly if this option is checked.") + lines +
        QStringLiteral("And the CD can not be played with any CD-Rom or CD player.") + lines +
        QStringLiteral("Test write is only fit for testing the drive with CD-RW disc.") + lines +
        QStringLiteral("Are you sure to make Test write checked?");
    if (Prompter().MessageBox(this, question, tr("Query"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) != QMessageBox::Yes) {
      const QSignalBlocker quiet(ui_.TestWrite0);
      ui_.TestWrite0->setChecked(false);
    }
    settings_.SetValue(TJobSetting::AudioTestWrite, ui_.TestWrite0->isChecked());
  }
}

// Every message of this form goes through Prompter with this dialog as parent.
void TBurningForm::Inform(const QString& text, const char* caption) {
  Prompter().MessageBox(this, text, QString::fromLatin1(caption));
}

}  // namespace melvaro
