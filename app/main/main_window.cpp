// TForm1: creation, the layout, the menus and the tool bars.
#include "main/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "burner/disc_burner.h"
#include "common/identity.h"
#include "common/program_files.h"
#include "jobs/cd_writer_xp.h"
#include "main/burning_list.h"
#include "main/capacity_strip.h"
#include "main/drive_notes.h"
#include "main/explorer_panel.h"
#include "main/glyph_icons.h"
#include "main/help_pages.h"
#include "main/screen_fit.h"
#include "main/start_form.h"
#include "main/view_commands.h"
#include "platform/contrast.h"
#include "platform/prompter.h"
#include "platform/url_opener.h"

namespace melvaro {

namespace {

// Client area of the window before the menu bar and tool bar heights are added. The width is also
// the lower bound of PreferredWidth.
constexpr int kClientWidth = 969;
constexpr int kClientHeight = 630;
// The explorer side's starting width in the splitter.
constexpr int kExplorerWidth = 241;

}  // namespace

// The build steps run in this order because menus, tool bars and the popup menu use the actions.
// PaintIcons reads the file bar's palette, and BuildCentre creates the explorer and drive notes
// that are used further down.
TForm1::TForm1(TStartForm* startForm, const TMainWindowSetup& setup, QWidget* parent)
    : QMainWindow(parent), startForm_(startForm) {
  setObjectName(QStringLiteral("TForm1"));
  setAccessibleName(identity::ProductName());
  setWindowTitle(identity::ProductName());
  // Adwaita becomes the fallback theme only when none is set, so a fallback chosen elsewhere is
  // kept.
  if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

  // A null transport or clock in `setup` means the process-wide one. The same transport goes to
  // both the burner and the writer.
  TTransport& transport = setup.transport ? *setup.transport : ProcessTransport();
  burner_ = std::make_unique<TDiscBurner>(transport, setup.clock ? *setup.clock : SystemClock());

  BuildActions();
  BuildMenus();
  BuildToolBars();
  PaintIcons();
  BuildCentre();
  // Menu bar and file bar heights are added so that the client area gets about kClientHeight.
  // PlaceOnScreen then fits the final geometry to the screen.
  resize(kClientWidth,
         kClientHeight + menuBar()->sizeHint().height() + fileBar_->sizeHint().height());
  PlaceOnScreen(kAssumedFrame);

  // Creation: the task is unchanged; the program folder and its work folder.
  taskChanged_ = false;
  // The program folder is taken from the setup first, then from the start screen, and otherwise
  // from the current directory.
  programFolder_ = !setup.programFolder.isEmpty() ? setup.programFolder
                   : startForm_                   ? startForm_->ProgramFolder()
                                                  : QDir::currentPath();
  workFolder_ = programFolder_ + QStringLiteral("/temp");
  // When the work folder cannot be created, the writer is still made, but the constructor returns
  // before the ASPI layer is initialised, before drive notes are shown and before the explorer
  // refreshes.
  if (!QDir(workFolder_).exists() && !QDir().mkpath(workFolder_)) {
    Prompter().MessageBox(nullptr,
                          tr("I/O error: cannot create the work folder %1").arg(workFolder_),
                          tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
    writer_ = std::make_unique<TCDWriterXP>(transport);
    return;
  }
  bool initialised = false;
  // An exception from initialisation is handled the same way as a false result.
  try {
    initialised = burner_->InitializeASPI(setup.preferPassThrough, setup.libraryPath);
  } catch (const std::exception&) {
    initialised = false;
  }
  writer_ = std::make_unique<TCDWriterXP>(transport);
  ShowDriveNotes();
  // Both the returned value and the burner's own state must agree. Otherwise the whole window is
  // disabled and the error is shown.
  if (initialised && burner_->ASPIInitialized()) {
    explorer_->Refresh();
  } else {
    setEnabled(false);
    Prompter().MessageBox(
        nullptr,
        QStringLiteral("Error initializing ASPI Layer, Please visit support page, ") +
            identity::HomePageAddress() + QStringLiteral(" for more information"),
        tr("Information"), QMessageBox::Ok, QMessageBox::Critical);
  }
}

TForm1::~TForm1() = default;

// Every action is parented to the window. Actions with a theme name are only recorded in glyphs_
// here, and PaintIcons later sets their pictures in one colour.
void TForm1::BuildActions() {
  // A picture is a theme name and the style's picture for a theme without it.
  struct TPicture {
    const char* themeName = nullptr;
    QStyle::StandardPixmap fallback = QStyle::SP_CustomBase;
  };
  auto make = [this](QAction*& action, const QString& text, const QString& hint, TPicture picture,
                     const char* name) {
    action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    // An empty TPicture, as for Copy, Check version, the support entries and Homepage, leaves the
    // action without a picture.
    if (picture.themeName) glyphs_.push_back({action, picture.themeName, picture.fallback});
    // An empty hint leaves both the tool tip and the status tip unset.
    if (!hint.isEmpty()) {
      action->setToolTip(hint);
      action->setStatusTip(hint);
    }
    return action;
  };
  using S = QStyle;
  make(actNew_, tr("&New"), tr("Creates a new task"), TPicture{"document-new", S::SP_FileIcon},
       "actNew");
  make(actOpen_, tr("&Open"), tr("Opens an existing task"),
       TPicture{"document-open", S::SP_DialogOpenButton}, "actOpen");
  make(actSave_, tr("&Save"), tr("Saves current task"),
       TPicture{"document-save", S::SP_DialogSaveButton}, "actSave");
  make(actRemove_, tr("&Remove the selected file"), QString(),
       TPicture{"list-remove", S::SP_DialogDiscardButton}, "actRemove");
  make(actRemoveAll_, tr("Remove all files"), QString(),
       TPicture{"edit-delete", S::SP_DialogResetButton}, "actRemoveAll");
  make(actAddFiles_, tr("Add &files..."), tr("Adds files to the Burning List"),
       TPicture{"list-add", S::SP_FileIcon}, "actAddFiles");
  make(actAddFolder_, tr("Add f&older..."), tr("Adds a folder to the Burning List"),
       TPicture{"folder-new", S::SP_DirIcon}, "actAddFolder");
  make(actEject_, tr("E&ject"), tr("Ejects the disc"), TPicture{"media-eject", S::SP_ArrowUp},
       "actEject");
  make(actDriveInfo_, tr("D&river Information"), tr("Displays the information of the drive"),
       TPicture{"drive-optical", S::SP_DriveCDIcon}, "actDriveInfo");
  make(actDiscInfo_, tr("D&isk Information"), tr("Displays the information of the disc"),
       TPicture{"media-optical", S::SP_DriveDVDIcon}, "actDiscInfo");
  make(actBurn_, tr("&Burn Disc"), tr("Burns the current task"),
       TPicture{"media-record", S::SP_DialogApplyButton}, "actBurn");
  make(actCopy_, tr("&Copy Disc"), QString(), TPicture{}, "actCopy");
  make(actErase_, tr("Er&ase Disc"), tr("Erases a CD \\ DVD"),
       TPicture{"edit-clear", S::SP_TrashIcon}, "actErase");
  make(actBuildIso_, tr("B&uild .ISO Image"), tr("Builds ISO"),
       TPicture{"document-save-as", S::SP_DriveFDIcon}, "actBuildIso");
  make(actBurnIso_, tr("Bu&rn .ISO Image"), tr("Burns ISO"),
       TPicture{"media-optical", S::SP_DriveCDIcon}, "actBurnIso");
  make(actOptions_, tr("O&ptions"), tr("Options"),
       TPicture{"preferences-system", S::SP_FileDialogDetailedView}, "actOptions");
  make(actCheckVersion_, tr("&Check the latest version"), QString(), TPicture{}, "actCheckVersion");
  make(actHelp_, tr("Co&ntent"), tr("Help"), TPicture{"help-contents", S::SP_DialogHelpButton},
       "actHelp");
  make(actTechSupport_, tr("Te&chnical Support"), QString(), TPicture{}, "actTechSupport");
  make(actSaleSupport_, tr("Sa&le Support"), QString(), TPicture{}, "actSaleSupport");
  make(actHomePage_, tr("O&ur Homepage"), QString(), TPicture{}, "actHomePage");
  make(actAbout_, tr("&About"), tr("About"), TPicture{"help-about", S::SP_MessageBoxInformation},
       "actAbout");
  make(actPlay_, tr("Pl&ay"), tr("Plays the selected audio file"),
       TPicture{"media-playback-start", S::SP_MediaPlay}, "actPlay");
  make(actStop_, tr("Sto&p"), tr("Stops playing"), TPicture{"media-playback-stop", S::SP_MediaStop},
       "actStop");
  make(actInfo_, tr("&Info"), tr("Displays the information of the selected audio file"),
       TPicture{"dialog-information", S::SP_FileDialogInfoView}, "actInfo");
  actHelp_->setShortcut(QKeySequence(Qt::Key_F2));
  actNew_->setShortcut(QKeySequence::New);
  actOpen_->setShortcut(QKeySequence::Open);
  actSave_->setShortcut(QKeySequence::Save);

  // Tool buttons show a short text under their picture.
  const QList<QPair<QAction*, QString>> shortTexts = {
      {actNew_, tr("New")},          {actOpen_, tr("Open")},       {actSave_, tr("Save")},
      {actPlay_, tr("Play")},        {actStop_, tr("Stop")},       {actInfo_, tr("Info")},
      {actEject_, tr("Eject")},      {actDriveInfo_, tr("Drive")}, {actDiscInfo_, tr("Disc")},
      {actBurn_, tr("Burn")},        {actErase_, tr("Erase")},     {actBuildIso_, tr("Build ISO")},
      {actBurnIso_, tr("Burn ISO")}, {actOptions_, tr("Options")}, {actAbout_, tr("About")},
      {actHelp_, tr("Help")}};
  // The icon text is what a text-under-icon tool button shows, and BuildToolBars also uses it as
  // the button's accessible name.
  for (const auto& [action, text] : shortTexts) action->setIconText(text);

  connect(actNew_, &QAction::triggered, this, [this] { NewTask(); });
  connect(actOpen_, &QAction::triggered, this, &TForm1::OpenTask);
  connect(actSave_, &QAction::triggered, this, [this] { SaveTask(); });
  connect(actRemove_, &QAction::triggered, this, &TForm1::RemoveSelected);
  connect(actRemoveAll_, &QAction::triggered, this, &TForm1::RemoveAll);
  connect(actAddFiles_, &QAction::triggered, this, &TForm1::AddFilesCommand);
  connect(actAddFolder_, &QAction::triggered, this, &TForm1::AddFolderCommand);
  connect(actEject_, &QAction::triggered, this, &TForm1::Eject);
  connect(actPlay_, &QAction::triggered, this, &TForm1::Play);
  connect(actStop_, &QAction::triggered, this, &TForm1::StopPlaying);
  connect(actHelp_, &QAction::triggered, this, &TForm1::ShowHelp);
  connect(actTechSupport_, &QAction::triggered, this,
          [this] { OpenAddress(QStringLiteral("mailto:") + identity::SupportMailAddress()); });
  connect(actSaleSupport_, &QAction::triggered, this,
          [this] { OpenAddress(QStringLiteral("mailto:") + identity::SalesMailAddress()); });
  connect(actHomePage_, &QAction::triggered, this,
          [this] { OpenAddress(identity::HomePageAddress()); });
  connect(actAbout_, &QAction::triggered, this, [this] {
    if (startForm_) startForm_->ShowAbout();
  });
  // Commands whose windows other modules provide.
  auto hook = [this](QAction* action, std::function<void()> TForm1::*member) {
    connect(action, &QAction::triggered, this, [this, member] {
      if (this->*member) (this->*member)();
    });
  };
  hook(actBurn_, &TForm1::OnBurnDisc);
  hook(actErase_, &TForm1::OnEraseDisc);
  hook(actBuildIso_, &TForm1::OnBuildImage);
  hook(actBurnIso_, &TForm1::OnBurnImage);
  hook(actOptions_, &TForm1::OnOptions);
  hook(actDriveInfo_, &TForm1::OnDriveInformation);
  hook(actDiscInfo_, &TForm1::OnDiscInformation);
  hook(actInfo_, &TForm1::OnFileInformation);
  // Check version hands OnUpdateCheck its failure text. Opening the Tools menu calls the same
  // callback with a different text.
  connect(actCheckVersion_, &QAction::triggered, this, [this] {
    if (OnUpdateCheck)
      OnUpdateCheck(
          QStringLiteral("Checking the latest version failed,please check your network."));
  });
}

// Menus hold the same actions as the tool bars, so enabled state and icons are shared. The popup
// entries are separate actions that forward to their targets.
void TForm1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  QMenu* task = bar->addMenu(tr("&Task"));
  task->setObjectName(QStringLiteral("mnuTask"));
  task->addActions({actNew_, actOpen_, actSave_});
  QMenu* edit = bar->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("mnuEdit"));
  edit->addActions({actAddFiles_, actAddFolder_});
  edit->addSeparator();
  edit->addActions({actRemove_, actRemoveAll_});
  QMenu* disc = bar->addMenu(tr("D&isc"));
  disc->setObjectName(QStringLiteral("mnuDisc"));
  disc->addActions({actEject_, actDriveInfo_, actDiscInfo_});
  QMenu* operation = bar->addMenu(tr("&Operation"));
  operation->setObjectName(QStringLiteral("mnuOperation"));
  operation->addActions({actBurn_, actCopy_, actErase_});
  QMenu* image = bar->addMenu(tr("I&SO Image"));
  image->setObjectName(QStringLiteral("mnuIsoImage"));
  image->addActions({actBuildIso_, actBurnIso_});
  // "Options" is a menu bar entry of its own that runs the command.
  QAction* options = bar->addAction(actOptions_->text());
  options->setObjectName(QStringLiteral("mnuOptions"));
  connect(options, &QAction::triggered, actOptions_, &QAction::trigger);
  toolsMenu_ = bar->addMenu(tr("Too&ls"));
  toolsMenu_->setObjectName(QStringLiteral("mnuTools"));
  toolsMenu_->addAction(actCheckVersion_);
  // OnUpdateCheck runs each time the Tools menu is about to open, as well as from the menu's own
  // entry.
  connect(toolsMenu_, &QMenu::aboutToShow, this, [this] {
    if (OnUpdateCheck)
      OnUpdateCheck(QStringLiteral("Detect latest version failed,please check your network."));
  });
  QMenu* help = bar->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("mnuHelp"));
  help->addAction(actHelp_);
  QMenu* contact = help->addMenu(tr("Con&tact Us"));
  contact->setObjectName(QStringLiteral("mnuContactUs"));
  contact->addActions({actTechSupport_, actSaleSupport_});
  help->addAction(actHomePage_);
  help->addSeparator();
  help->addAction(actAbout_);

  // The lists' pop-up menu.
  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("PopupMenu"));
  // Each popup entry is a new action with its own text, and it forwards its trigger to the target.
  // BuildMenus runs before PaintIcons, so the icon copied here may still be empty; popupCommands_
  // records the pair so that PaintIcons can copy the icon again.
  auto popup = [this](const QString& text, QAction* target, const char* name) {
    QAction* a = listMenu_->addAction(target->icon(), text);
    a->setObjectName(QString::fromLatin1(name));
    popupCommands_.emplace_back(a, target);
    connect(a, &QAction::triggered, target, &QAction::trigger);
    return a;
  };
  popup(tr("Pl&ay"), actPlay_, "popPlay");
  popup(tr("Sto&p"), actStop_, "popStop");
  listMenu_->addSeparator();
  popup(tr("&Remove"), actRemove_, "popRemove");
  popup(tr("Remove &All"), actRemoveAll_, "popRemoveAll");
  listMenu_->addSeparator();
  popup(tr("Add &files..."), actAddFiles_, "popAddFiles");
  popup(tr("Add f&older..."), actAddFolder_, "popAddFolder");
}

void TForm1::BuildToolBars() {
  // Each bar is fixed in the top area and shows text under 22-pixel pictures.
  auto make = [this](const QString& title, const char* name) {
    QToolBar* bar = new QToolBar(title, this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAccessibleName(title);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(22, 22));
    bar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  auto button = [](QToolBar* bar, QAction* action, const char* name) {
    bar->addAction(action);
    // The action's tool button takes its name and accessible name from the action's icon text, and
    // its tip from the action's tool tip.
    if (QWidget* w = bar->widgetForAction(action)) {
      w->setObjectName(QString::fromLatin1(name));
      w->setAccessibleName(action->iconText());
      w->setToolTip(action->toolTip());
    }
  };
  fileBar_ = make(tr("File"), "FileBar");
  button(fileBar_, actNew_, "tbNew");
  button(fileBar_, actOpen_, "tbOpen");
  button(fileBar_, actSave_, "tbSave");
  fileBar_->addSeparator();
  button(fileBar_, actPlay_, "tbPlay");
  button(fileBar_, actStop_, "tbStop");
  button(fileBar_, actInfo_, "tbInfo");
  // Both the bar and its New button are watched so that a palette change on either one repaints
  // the pictures (see eventFilter).
  fileBar_->installEventFilter(this);
  fileBar_->widgetForAction(actNew_)->installEventFilter(this);

  driveBar_ = make(tr("Drive"), "DriveBar");
  auto* holder = new QWidget(driveBar_);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  lDrive_ = new QLabel(tr("Drive:"), holder);
  lDrive_->setObjectName(QStringLiteral("lDrive"));
  lDrive_->setAccessibleName(lDrive_->text());
  cbDrives_ = new QComboBox(holder);
  cbDrives_->setObjectName(QStringLiteral("cbDrives"));
  cbDrives_->setAccessibleName(tr("Drive:"));
  cbDrives_->setEditable(false);
  cbDrives_->setMaxVisibleItems(8);
  // As wide as the whole drive names where the window has the room, down to twelve
  // characters where it has not; the dropped-down list is as wide as its entries, and
  // the hint gives the whole entry.
  cbDrives_->setMinimumContentsLength(12);
  cbDrives_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  lDrive_->setBuddy(cbDrives_);
  // When drive rows are inserted, the drop-down list's minimum width is reset to its widest entry
  // plus the frame and the scroll bar width, so entries in the list are not cut.
  connect(cbDrives_->model(), &QAbstractItemModel::rowsInserted, this, [this] {
    QAbstractItemView* view = cbDrives_->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  });
  row->addWidget(lDrive_);
  row->addWidget(cbDrives_);
  driveBar_->addWidget(holder);
  // activated fires only when the user picks an entry, not when the index is changed in code.
  connect(cbDrives_, &QComboBox::activated, this, [this](int index) { SelectDriveItem(index); });
  button(driveBar_, actEject_, "tbEject");
  button(driveBar_, actDriveInfo_, "tbDriveInfo");
  button(driveBar_, actDiscInfo_, "tbDiscInfo");

  burnBar_ = make(tr("Burn"), "BurnBar");
  button(burnBar_, actBurn_, "tbBurn");
  button(burnBar_, actErase_, "tbErase");
  imageBar_ = make(tr("ISO Image"), "ImageBar");
  button(imageBar_, actBuildIso_, "tbBuildIso");
  button(imageBar_, actBurnIso_, "tbBurnIso");
  helpBar_ = make(tr("Help"), "HelpBar");
  button(helpBar_, actOptions_, "tbOptions");
  button(helpBar_, actAbout_, "tbAbout");
  button(helpBar_, actHelp_, "tbHelp");
}

void TForm1::PlaceOnScreen(const QMargins& frame) {
  // Before the window has a screen, the primary screen is used. With no screen at all, the
  // geometry is left as it is.
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  // The width is what all visible tool bars need in one row; the height matches the one set in the
  // constructor.
  const QSize preferred(PreferredWidth(), kClientHeight + menuBar()->sizeHint().height() +
                                              fileBar_->sizeHint().height());
  setGeometry(FitOnScreen(shown->availableGeometry(), preferred, minimumSizeHint(), frame));
}

void TForm1::FitDriveBox() {
  // The whole names when the row has the room; else what the row leaves, down to the
  // box's twelve characters (the hint gives the whole name).
  cbDrives_->setMaximumWidth(QWIDGETSIZE_MAX);
  // Worked example: a preferred width of 1100 and a window of 1000 lack 100 pixels, so a box
  // hinting 300 is capped at 200, unless its twelve-character minimum is wider.
  const int lacking = PreferredWidth() - width();
  cbDrives_->setMaximumWidth(lacking <= 0 ? QWIDGETSIZE_MAX
                                          : std::max(cbDrives_->minimumSizeHint().width(),
                                                     cbDrives_->sizeHint().width() - lacking));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Every resize fits the drive box again.
  FitDriveBox();
}

int TForm1::PreferredWidth() const {
  // The tool bars of the task in one row, each as wide as it would like (the drive box
  // with its longest name), with the main window's gaps between them.
  int row = 0;
  for (QToolBar* bar : {fileBar_, driveBar_, burnBar_, imageBar_, helpBar_}) {
    if (bar->isHidden()) continue;
    // Invalidating the layout makes the size hint reflect current contents, such as newly added
    // drive names. Hidden bars add nothing, and the result is never below kClientWidth.
    bar->layout()->invalidate();
    row += bar->sizeHint().width() + style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent);
  }
  return std::max(kClientWidth, row);
}

void TForm1::PaintIcons() {
  // The colour comes from the New button's text colour, made readable against the file bar's
  // background. Polishing first makes both palettes the style's.
  QWidget* button = fileBar_->widgetForAction(actNew_);
  fileBar_->ensurePolished();
  button->ensurePolished();
  const QColor background = fileBar_->palette().color(fileBar_->backgroundRole());
  const QColor colour = ReadableOn(button->palette().color(QPalette::ButtonText), background);
  // An unchanged colour returns early, so repeated palette events do not rebuild every icon.
  if (colour == iconColour_) return;
  iconColour_ = colour;
  for (const TGlyph& g : glyphs_)
    g.action->setIcon(GlyphIcon(QString::fromLatin1(g.themeName), g.fallback, colour));
  // The popup entries hold copies of their commands' icons, so the copies are refreshed here.
  for (const auto& [entry, command] : popupCommands_) entry->setIcon(command->icon());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Only palette changes on the file bar or its New button are acted on, and every event is still
  // passed on.
  if (event->type() == QEvent::PaletteChange &&
      (watched == fileBar_ || watched == fileBar_->widgetForAction(actNew_)))
    PaintIcons();
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::BuildCentre() {
  auto* centre = new QWidget(this);
  centre->setObjectName(QStringLiteral("Centre"));
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(6, 6, 6, 4);
  column->setSpacing(4);

  splitter_ = new QSplitter(Qt::Horizontal, centre);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  // Each side of the splitter: its heading over a frame. The headings are labels rather
  // than group titles so that the explorer's wraps within its narrow side instead of
  // being cut; both take two lines, so the frames line up.
  auto pane = [this](const QString& heading, const char* headingName, const char* groupName,
                     QGroupBox*& group) {
    auto* side = new QWidget(splitter_);
    auto* rows = new QVBoxLayout(side);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* label = new QLabel(heading, side);
    label->setObjectName(QString::fromLatin1(headingName));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The minimum of two line heights gives both headings the same height. The Ignored horizontal
    // policy lets long text wrap instead of widening its side.
    label->setMinimumHeight(2 * label->fontMetrics().lineSpacing());
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    rows->addWidget(label);
    group = new QGroupBox(side);
    group->setObjectName(QString::fromLatin1(groupName));
    group->setAccessibleName(heading);
    label->setBuddy(group);
    rows->addWidget(group, 1);
    return side;
  };
  QWidget* listSide =
      pane(tr("Burning List - Destination Disc"), "lBurningList", "gbBurningList", listGroup_);
  auto* listLayout = new QVBoxLayout(listGroup_);
  listLayout->setContentsMargins(4, 4, 4, 4);
  trackBox_ = new TBurningList(QStringLiteral("TrackBox"),
                               {{tr("Track"), 100},
                                {tr("File Name"), 300},
                                {tr("Type"), 120},
                                {tr("Time (Hour : Minute : Second)"), 185},
                                {tr("Title"), 140},
                                {tr("Performer"), 120}},
                               listGroup_);
  // The title and performer (the disc's CD-Text) are edited in place: F2, or a click on
  // a selected cell; a double click plays the track.
  trackBox_->setEditTriggers(QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
  // itemChanged fires for every change to an item's data, including changes made in code, not only
  // for edits by the user.
  connect(trackBox_, &QTableWidget::itemChanged, this, &TForm1::ShowCdTextPreview);
  clbox_ = new TBurningList(QStringLiteral("clbox"),
                            {{tr("File Name"), 320}, {tr("File Size (Byte)"), 150}}, listGroup_);
  // Both lists share the handlers: explorer drops, path drops, the Delete key, double-click to
  // play and the popup menu.
  for (TBurningList* list : {trackBox_, clbox_}) {
    list->setAccessibleName(listGroup_->accessibleName());
    listLayout->addWidget(list);
    connect(list, &TBurningList::ExplorerDropped, this, &TForm1::DropFromExplorer);
    connect(list, &TBurningList::PathsDropped, this, &TForm1::AddPaths);
    connect(list, &TBurningList::DeletePressed, this, &TForm1::RemoveSelected);
    connect(list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Play(); });
    connect(list, &QWidget::customContextMenuRequested, this, &TForm1::ShowListMenu);
  }
  // The byte-size column's header is aligned right.
  clbox_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

  QWidget* explorerSide = pane(tr("Drag and drop audio files to the Burning List"), "lExplorer",
                               "gbExplorer", explorerGroup_);
  auto* explorerLayout = new QVBoxLayout(explorerGroup_);
  explorerLayout->setContentsMargins(4, 4, 4, 4);
  explorer_ = new TExplorerPanel(explorerGroup_);
  explorerLayout->addWidget(explorer_);
  trackBox_->SetExplorerList(explorer_->FileList());
  clbox_->SetExplorerList(explorer_->FileList());
  explorerSide->setMinimumWidth(180);

  splitter_->addWidget(listSide);
  splitter_->addWidget(explorerSide);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // The list side starts at 969 - 241 - 18 = 710 pixels and the explorer side at 241. With the
  // stretch factors, later growth goes to the list side only.
  splitter_->setSizes({kClientWidth - kExplorerWidth - 18, kExplorerWidth});
  column->addWidget(splitter_, 1);

  strip_ = new TCapacityStrip(centre);
  // Both rulers sit at the strip's origin, and ShowList keeps only one of them visible. The
  // capacity bar is raised above them.
  imgLength_ = new TLengthRuler(strip_);
  imgSize_ = new TSizeRuler(strip_);
  imgLength_->move(0, 0);
  imgSize_->move(0, 0);
  bar_ = new TCapacityBar(strip_);
  bar_->raise();
  column->addWidget(strip_);
  setCentralWidget(centre);

  driveNotes_ = new TDriveNotes(this);
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  statusBar()->addWidget(driveNotes_, 1);
  // The status bar stays hidden until ShowDriveNotes finds notes to show.
  statusBar()->hide();
  // The window starts with the MP3 disc list.
  ShowList(Mp3Disc);
}

void TForm1::ShowDriveNotes() {
  driveNotes_->SetNotes(DriveNodeNotes(burner_->Transport()));
  // The status bar is shown only when the transport produced notes.
  statusBar()->setVisible(!driveNotes_->Notes().isEmpty());
}

void TForm1::ShowList(int mode) {
  // AudioCd shows the track list and the length ruler; every other mode shows clbox and the size
  // ruler. The bar is raised again so that it stays over the visible ruler.
  trackBox_->setVisible(mode == AudioCd);
  clbox_->setVisible(mode != AudioCd);
  imgLength_->setVisible(mode == AudioCd);
  imgSize_->setVisible(mode != AudioCd);
  bar_->raise();
}

void TForm1::PlaceToolBars(const QStringList& order) {
  const QList<QToolBar*> all = {fileBar_, driveBar_, burnBar_, imageBar_, helpBar_};
  // Every bar is removed and then re-added in the given order. Bars that are not named are added
  // back hidden, so they stay in the window.
  for (QToolBar* bar : all) removeToolBar(bar);
  for (const QString& name : order) {
    QToolBar* bar = ToolBar(name);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->show();
  }
  for (QToolBar* bar : all)
    if (!order.contains(bar->objectName())) {
      addToolBar(Qt::TopToolBarArea, bar);
      bar->hide();
    }
}

QToolBar* TForm1::ToolBar(const QString& name) const {
  for (QToolBar* bar : {fileBar_, driveBar_, burnBar_, imageBar_, helpBar_})
    if (bar->objectName() == name) return bar;
  return nullptr;
}

// The visible bars are sorted top to bottom and then left to right by position, which gives object
// names in the form PlaceToolBars takes.
QStringList TForm1::ToolBarOrder() const {
  QList<QToolBar*> shown;
  for (QToolBar* bar : {fileBar_, driveBar_, burnBar_, imageBar_, helpBar_})
    if (!bar->isHidden()) shown << bar;
  std::sort(shown.begin(), shown.end(), [](QToolBar* a, QToolBar* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  QStringList names;
  for (QToolBar* bar : shown) names << bar->objectName();
  return names;
}

TBurningList* TForm1::CurrentList() const {
  // Any mode other than AudioCd or Mp3Disc has no list.
  if (tag_ == AudioCd) return trackBox_;
  if (tag_ == Mp3Disc) return clbox_;
  return nullptr;
}

void TForm1::ShowHelp() {
  // The start screen's help file is used when there is a start screen; otherwise the path is
  // derived from the program folder.
  OpenHelpPages(this, startForm_ ? startForm_->HelpFile() : HelpFilePath(programFolder_));
}

void TForm1::OpenAddress(const QString& address) {
  // Whether the opener succeeded is not checked, and the user is not told of a failure.
  UrlOpener().Open(QUrl(address));
}

void TForm1::ShowListMenu(const QPoint& at) {
  // The sender is the list that asked. Both lists are table widgets, so the point is in their
  // viewport's coordinates and is mapped to the screen from there.
  auto* list = qobject_cast<QWidget*>(sender());
  if (!list) return;
  listMenu_->popup(static_cast<QAbstractScrollArea*>(list)->viewport()->mapToGlobal(at));
}

void TForm1::Inform(const QString& text) {
  Prompter().MessageBox(this, text, tr("Information"));
}

std::unique_ptr<TBurningWindow> CreateBurningWindow(TStartForm& startForm) {
  // The main window is created for the start screen, and the view commands are installed on it
  // before it is handed back.
  auto window = std::make_unique<TForm1>(&startForm);
  InstallViewCommands(*window);
  return window;
}

}  // namespace melvaro
