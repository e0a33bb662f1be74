/*
 * The frameless start window is fixed at 521 by 383 and centred on the primary screen. It holds
 * three pages of controls: the main task cards, the two burn choices and an MP3 tools panel, with
 * a shared back arrow. The constructor reads the version from the option file, builds every
 * control with absolute geometry and selects the main page. The burn tasks hand work to
 * burningWindow_ and do nothing while it is null. Update checks, erasing and closing go through
 * the callbacks AutoCheckEnabled, OnUpdateCheck, OnErase and CanClose. paintEvent draws the chosen
 * fill under darkened strips, and presses on the background drag the window.
 */
#include "main/start_form.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "common/identity.h"
#include "common/program_files.h"
#include "main/about_form.h"
#include "main/artwork.h"
#include "main/burning_window.h"
#include "main/help_pages.h"
#include "main/picture_button.h"
#include "main/strip_buttons.h"
#include "platform/prompter.h"
#include "platform/url_opener.h"
#include "settings/profile.h"

namespace melvaro {
namespace {

// Every child geometry below is computed from these two values, so changing them moves all cards,
// strips and buttons.
constexpr int kWidth = 521;
constexpr int kHeight = 383;
// Height of the darkened title strip; the logo, the caption buttons and the tops of all three
// pages are placed relative to it.
constexpr int kTitleHeight = 38;
constexpr int kBottomHeight = 28;
// The automatic update check fires this long after the window is shown.
constexpr int kUpdateDelayMs = 2000;

// Option.ini's default plain background, 0x00DF967A in the file's BGR order.
const QColor kDefaultBackground(122, 150, 223);

// The accessible name is the visible text, so screen readers announce the same words.
QLabel* StripLabel(const QString& name, const QString& text, int pixelSize, bool bold,
                   QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAccessibleName(text);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // Presses on the strip's labels drag the window.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The start screen is the program's main window: assistive technology should see a
// frame, not the plain client area Qt reports for a QWidget window.
QAccessibleInterface* StartFormAccessible(const QString& className, QObject* object) {
  // The factory is installed for the whole application and is asked about every object. It returns
  // null for all other classes, so Qt's default interfaces apply to them.
  if (className == QLatin1String(TStartForm::staticMetaObject.className()) && object &&
      object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

TStartForm::TStartForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      programFolder_(ProgramFolderPath()),
      color_(kDefaultBackground),
      gradientTop_(kDefaultBackground),
      gradientBottom_(kDefaultBackground) {
  setObjectName(QStringLiteral("TStartForm"));
  // The static initialiser runs installFactory once per process, even if more than one start form
  // is built. The comma expression only gives the static a value.
  static const bool accessibleFactory = (QAccessible::installFactory(StartFormAccessible), true);
  (void)accessibleFactory;
  helpFile_ = HelpFilePath(programFolder_);
  // Read from General/Version, falling back to the built-in default. This value feeds the caption,
  // the version label, the about box and the image task's title.
  version_ = TProfile::Load(OptionFilePath(programFolder_))
                 .ReadString(QStringLiteral("General"), QStringLiteral("Version"),
                             identity::DefaultVersion());
  const QString caption = identity::ProductName() + QStringLiteral(" V") + version_;
  setWindowTitle(caption);
  setAccessibleName(caption);
  // A fixed size is required because all children use absolute coordinates.
  setFixedSize(kWidth, kHeight);
  // Without a primary screen the window system chooses the position. For an area of 1920x1040 at
  // 0,0 the centre is (959,519), so the window moves to (699,328).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }

  updateTimer_ = new QTimer(this);
  updateTimer_->setObjectName(QStringLiteral("UpdateTimer"));
  // The timer fires once. showEvent starts it again on each show, and start() on a running timer
  // restarts the two seconds.
  updateTimer_->setSingleShot(true);
  updateTimer_->setInterval(kUpdateDelayMs);
  connect(updateTimer_, &QTimer::timeout, this, &TStartForm::UpdateTimerFired);

  // BuildControls must run first, because ShowPage dereferences the buttons, the heading and the
  // panel created there.
  BuildControls();
  ShowPage(MainPage);
}

TStartForm::~TStartForm() = default;

void TStartForm::BuildControls() {
  // Title strip: picture, product name, version, maker, minimise, close.
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("imgLogo"));
  logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Like the strip labels, the logo ignores the mouse, so a press on it drags the window.
  logo->setGeometry(12, 7, 24, 24);
  logo->setPixmap(
      RenderedIcon(QStringLiteral(":/icons/melvaro.svg"), QSize(24, 24), devicePixelRatioF()));
  auto* product = StripLabel(QStringLiteral("lblProduct"), identity::ProductName(), 17, true, this);
  product->setGeometry(42, 6, 90, 26);
  auto* version =
      StripLabel(QStringLiteral("lblVersion"), QStringLiteral("V") + version_, 12, false, this);
  // Placed 6 px right of the product label's natural width, so a longer product name pushes the
  // version to the right.
  version->setGeometry(42 + product->sizeHint().width() + 6, 11, 60, 18);

  auto* maker = new TLinkButton(QStringLiteral("lblMaker"), identity::PublisherName(), this);
  maker->SetPixelSize(12);
  maker->SetColor(QColor(226, 234, 255));
  maker->setToolTip(identity::PublisherWebAddress());
  const QSize makerSize = maker->sizeHint();
  // Right-aligned 74 px from the edge, clear of minimise at 455..485 and close at 485..515, and
  // centred vertically in the 38 px strip.
  maker->setGeometry(kWidth - 74 - makerSize.width(), (kTitleHeight - makerSize.height()) / 2,
                     makerSize.width(), makerSize.height());
  connect(maker, &QAbstractButton::clicked, this, &TStartForm::OpenPublisherSite);

  auto* minimise = new TCaptionButton(QStringLiteral("btnMinimize"), tr("Minimise"),
                                      TCaptionButton::TGlyph::Minimise, this);
  minimise->setGeometry(kWidth - 66, 6, 30, 26);
  connect(minimise, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  auto* close = new TCaptionButton(QStringLiteral("btnClose"), tr("Close"),
                                   TCaptionButton::TGlyph::Close, this);
  close->setGeometry(kWidth - 36, 6, 30, 26);
  // The close button goes through CloseProgram, which honours CanClose and also closes the burning
  // window.
  connect(close, &QAbstractButton::clicked, this, &TStartForm::CloseProgram);

  // Page 0: three tasks in a row of large cards, four smaller ones below.
  struct TButtonSpec {
    const char* name;
    QString label;
    const char* picture;
  };
  // The order matters: entries 0-2 become large cards, 3-6 small cards, and the connects below
  // refer to the buttons by index.
  const TButtonSpec mainSpecs[] = {
      {"btnBurn", tr("Burn MP3 / Audio CD"), ":/start/burn.svg"},
      {"btnISO", tr("Build / Burn .ISO"), ":/start/iso.svg"},
      {"btnEraser", tr("Erase Disc"), ":/start/erase.svg"},
      {"btnMP3Splitter", tr("Split MP3"), ":/start/split.svg"},
      {"btnMP3Jointer", tr("Join MP3"), ":/start/join.svg"},
      {"btnMP3Tag", tr("Edit MP3 ID3 TAG"), ":/start/tag.svg"},
      {"btnHelp", tr("Help"), ":/start/help.svg"},
  };
  constexpr int kMargin = 16;
  constexpr int kGap = 12;
  const int top = kTitleHeight + 14;
  // (521 - 32 - 24) / 3 = 155, so the large cards start at x 16, 183 and 350 and the last ends at
  // 505, the right margin.
  const int bigWidth = (kWidth - 2 * kMargin - 2 * kGap) / 3;
  // (521 - 32 - 36) / 4 = 113 after truncation, so the small cards start at 16, 141, 266 and 391,
  // leaving 1 px spare on the right.
  const int smallWidth = (kWidth - 2 * kMargin - 3 * kGap) / 4;
  constexpr int kBigHeight = 150;
  constexpr int kSmallHeight = 118;
  // The count of 7 must match mainSpecs.
  for (int i = 0; i < 7; ++i) {
    auto* button = new TPictureButton(QLatin1String(mainSpecs[i].name), mainSpecs[i].label,
                                      QLatin1String(mainSpecs[i].picture), this);
    if (i < 3) {
      button->setGeometry(kMargin + i * (bigWidth + kGap), top, bigWidth, kBigHeight);
    } else {
      button->SetCompact(true);
      // The small row starts at y 52 + 150 + 12 = 214 and ends at 332, above the bottom strip at
      // 355.
      button->setGeometry(kMargin + (i - 3) * (smallWidth + kGap), top + kBigHeight + kGap,
                          smallWidth, kSmallHeight);
    }
    mainButtons_ << button;
  }
  connect(mainButtons_[0], &QAbstractButton::clicked, this, [this] { ShowPage(BurnPage); });
  connect(mainButtons_[1], &QAbstractButton::clicked, this, &TStartForm::PrepareImageTask);
  connect(mainButtons_[2], &QAbstractButton::clicked, this, &TStartForm::OpenErase);
  // Split, join and tag all lead to the same information page.
  for (int i = 3; i < 6; ++i) {
    connect(mainButtons_[i], &QAbstractButton::clicked, this,
            [this] { ShowPage(InformationPage); });
  }
  connect(mainButtons_[6], &QAbstractButton::clicked, this, &TStartForm::OpenHelp);

  // Page 1: the two burn tasks under a question.
  auto* burnHeading = new QLabel(tr("What would you like to burn?"), this);
  burnHeading->setObjectName(QStringLiteral("lblBurnTitle"));
  burnHeading->setAccessibleName(burnHeading->text());
  QFont burnHeadingFont = burnHeading->font();
  burnHeadingFont.setPixelSize(18);
  burnHeadingFont.setBold(true);
  burnHeading->setFont(burnHeadingFont);
  burnHeading->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  burnHeading->setAlignment(Qt::AlignCenter);
  burnHeading->setAttribute(Qt::WA_TransparentForMouseEvents);
  burnHeading->setGeometry(kMargin, kTitleHeight + 14, kWidth - 2 * kMargin, 28);
  burnHeading_ = burnHeading;
  const int burnWidth = 200;
  const int burnHeight = 190;
  const int burnTop = kTitleHeight + 52;
  auto* audio = new TPictureButton(QStringLiteral("btnAudioCD"), tr("Burn Audio CD"),
                                   QStringLiteral(":/start/audiocd.svg"), this);
  // The two cards are symmetric about x 260: 50..250 and 270..470, with a 20 px gap.
  audio->setGeometry(kWidth / 2 - burnWidth - 10, burnTop, burnWidth, burnHeight);
  connect(audio, &QAbstractButton::clicked, this, &TStartForm::PrepareAudioCdTask);
  auto* mp3 = new TPictureButton(QStringLiteral("btnMP3"), tr("Burn MP3 disc"),
                                 QStringLiteral(":/start/mp3disc.svg"), this);
  mp3->setGeometry(kWidth / 2 + 10, burnTop, burnWidth, burnHeight);
  connect(mp3, &QAbstractButton::clicked, this, &TStartForm::PrepareMp3DiscTask);
  burnButtons_ << audio << mp3;

  // Page 2: what the MP3 tools are and where they come from.
  information_ = new QWidget(this);
  information_->setObjectName(QStringLiteral("pnlInformation"));
  // A plain QWidget paints a stylesheet background only with this attribute set.
  information_->setAttribute(Qt::WA_StyledBackground);
  information_->setStyleSheet(
      QStringLiteral("#pnlInformation { background: rgba(255, 255, 255, 38); border-radius: 12px; }"
                     "QLabel { color: white; background: transparent; }"));
  // The panel spans y 52..290 and so stays clear of the back arrow at 311.
  information_->setGeometry(kMargin, kTitleHeight + 14, kWidth - 2 * kMargin, 238);
  auto* heading = new QLabel(tr("MP3 tools"), information_);
  heading->setObjectName(QStringLiteral("lblInformationTitle"));
  heading->setAccessibleName(heading->text());
  QFont headingFont = heading->font();
  headingFont.setPixelSize(19);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  auto* text = new QLabel(
      tr("Splitting MP3 files, joining them into one and editing their ID3 tags in bulk are "
         "the work of Melvaro's companion, the Melvaro MP3 Toolkit. It cuts and joins on "
         "frame boundaries, so nothing is decoded again and no quality is lost.\n\n"
         "The tag of a single file in a burning list can be edited in Melvaro itself: "
         "select the file and choose File Information."),
      information_);
  text->setObjectName(QStringLiteral("lblInformation"));
  text->setAccessibleName(text->text());
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont textFont = text->font();
  textFont.setPixelSize(13);
  text->setFont(textFont);
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* link = new TLinkButton(QStringLiteral("lblInformationLink"),
                               tr("Get the Melvaro MP3 Toolkit"), information_);
  link->SetPixelSize(13);
  link->SetColor(QColor(255, 226, 140));
  link->setToolTip(identity::HomePageAddress());
  connect(link, &QAbstractButton::clicked, this, &TStartForm::OpenHomePage);
  auto* column = new QVBoxLayout(information_);
  column->setContentsMargins(20, 14, 20, 14);
  column->setSpacing(8);
  column->addWidget(heading);
  // Stretch 1 gives the wrapped text all spare height, which keeps the link at the bottom.
  column->addWidget(text, 1);
  column->addWidget(link, 0, Qt::AlignLeft);

  // The arrow back to page 0, on pages 1 and 2.
  auto* back = new TPictureButton(QStringLiteral("btnBack"), tr("Back"),
                                  QStringLiteral(":/start/back.svg"), this);
  back->SetShape(TPictureButton::TShape::Arrow);
  // y = 383 - 28 - 44 = 311, just above the bottom strip. The arrow shares space with the small
  // cards, which are hidden whenever it shows.
  back->setGeometry(kMargin, kHeight - kBottomHeight - 44, 92, 34);
  connect(back, &QAbstractButton::clicked, this, [this] { ShowPage(MainPage); });
  back_ = back;

  // Bottom strip: the home page.
  QString address = identity::HomePageAddress();
  // The scheme is removed only from the shown text; the tooltip and the click use the full
  // address.
  address.remove(QStringLiteral("http://")).remove(QStringLiteral("https://"));
  auto* home = new TLinkButton(QStringLiteral("lblHomePage"), address, this);
  home->SetPixelSize(12);
  home->SetColor(Qt::white);
  home->setToolTip(identity::HomePageAddress());
  const QSize homeSize = home->sizeHint();
  home->setGeometry(kWidth - kMargin - homeSize.width(),
                    kHeight - kBottomHeight + (kBottomHeight - homeSize.height()) / 2,
                    homeSize.width(), homeSize.height());
  connect(home, &QAbstractButton::clicked, this, &TStartForm::OpenHomePage);
  auto* publisher = StripLabel(QStringLiteral("lblCopyright"),
                               tr("Free software for burning CDs and DVDs"), 11, false, this);
  publisher->setGeometry(kMargin, kHeight - kBottomHeight + 5, 300, 18);
}

// Shows one page by toggling the visibility of each group. The back arrow shows on pages 1 and 2,
// the heading only on page 1 and the panel only on page 2.
void TStartForm::ShowPage(int n) {
  if (n >= MainPage && n <= InformationPage) {
    for (QAbstractButton* b : mainButtons_) b->setVisible(n == MainPage);
    for (QAbstractButton* b : burnButtons_) b->setVisible(n == BurnPage);
    back_->setVisible(n != MainPage);
    burnHeading_->setVisible(n == BurnPage);
    information_->setVisible(n == InformationPage);
    // Keep the keyboard on the page: its first button takes the focus.
    QAbstractButton* first = n == MainPage   ? mainButtons_.front()
                             : n == BurnPage ? burnButtons_.front()
                                             : back_;
    // Focus moves only on a visible window. Before the first show, showEvent calls ShowPage again,
    // and focus is set then.
    if (isVisible()) first->setFocus(Qt::OtherFocusReason);
  }
  // Remembered so that showEvent can restore the same page.
  page_ = n;
}

void TStartForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowPage(page_);
  // A set callback takes precedence; otherwise General/Detect New Version is read from the option
  // file, defaulting to false.
  const bool autoCheck =
      AutoCheckEnabled
          ? AutoCheckEnabled()
          : TProfile::Load(OptionFilePath(programFolder_))
                .ReadBool(QStringLiteral("General"), QStringLiteral("Detect New Version"), false);
  // Showing the window again within two seconds restarts the delay.
  if (autoCheck) updateTimer_->start();
}

void TStartForm::UpdateTimerFired() {
  updateTimer_->stop();
  // With no OnUpdateCheck callback set, the timer's firing has no effect.
  if (OnUpdateCheck) OnUpdateCheck();
}

void TStartForm::PrepareAudioCdTask() {
  if (!burningWindow_) return;
  // The start screen hides before the task is prepared; the title passed on is its caption plus
  // the task name.
  hide();
  burningWindow_->PrepareTask(TTask::AudioCd, windowTitle() + QStringLiteral(" - Burn Audio CD"));
}

void TStartForm::PrepareMp3DiscTask() {
  if (!burningWindow_) return;
  hide();
  burningWindow_->PrepareTask(TTask::Mp3Disc, windowTitle() + QStringLiteral(" - Burn MP3 disc"));
}

void TStartForm::PrepareImageTask() {
  if (!burningWindow_) return;
  hide();
  // The title is rebuilt from the product name and version_, the same parts used for the caption.
  burningWindow_->PrepareTask(TTask::Image, identity::ProductName() + QStringLiteral(" V") +
                                                version_ + QStringLiteral(" - Build / Burn .ISO"));
}

void TStartForm::OpenErase() {
  // Without an OnErase callback, neither window is hidden.
  if (!OnErase) return;
  if (burningWindow_) burningWindow_->Window()->hide();
  OnErase();
}

void TStartForm::OpenHelp() {
  OpenHelpPages(this, helpFile_);
}

void TStartForm::OpenHomePage() {
  UrlOpener().Open(QUrl(identity::HomePageAddress()));
}

void TStartForm::OpenPublisherSite() {
  UrlOpener().Open(QUrl(identity::PublisherWebAddress()));
}

void TStartForm::CloseProgram() {
  // CanClose may veto. close() then runs closeEvent, which consults CanClose a second time before
  // accepting.
  if (CanClose && !CanClose()) return;
  if (burningWindow_) burningWindow_->CloseWindow();
  close();
}

void TStartForm::closeEvent(QCloseEvent* event) {
  if (CanClose && !CanClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  // Closed is emitted only when the event is still accepted after the base handler.
  if (event->isAccepted()) Q_EMIT Closed();
}

void TStartForm::ShowAbout() {
  // Created on first use with this window as parent, then reused. adjustSize runs before centring
  // so the size used is final.
  if (!about_) about_ = new TAboutForm(version_, this);
  const QRect area = geometry();
  about_->adjustSize();
  about_->move(area.center() - QPoint(about_->width() / 2, about_->height() / 2));
  about_->show();
  about_->raise();
  about_->activateWindow();
}

// Each setter switches fill_, so paintEvent uses only the latest mode; values stored for the other
// modes are kept.
void TStartForm::SetBackgroundColor(const QColor& color) {
  fill_ = TFill::Color;
  color_ = color;
  update();
}

void TStartForm::SetBackgroundGradient(const QColor& top, const QColor& bottom) {
  fill_ = TFill::Gradient;
  gradientTop_ = top;
  gradientBottom_ = bottom;
  update();
}

bool TStartForm::SetBackgroundImage(const QString& fileName) {
  QPixmap picture;
  // An empty name or an unreadable file returns false and leaves the current fill and image
  // untouched.
  if (fileName.isEmpty() || !picture.load(fileName)) return false;
  fill_ = TFill::Image;
  image_ = picture;
  update();
  return true;
}

void TStartForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  switch (fill_) {
    case TFill::Color:
      painter.fillRect(all, color_);
      break;
    case TFill::Gradient: {
      QLinearGradient gradient(all.topLeft(), all.bottomLeft());
      gradient.setColorAt(0, gradientTop_);
      gradient.setColorAt(1, gradientBottom_);
      painter.fillRect(all, gradient);
      break;
    }
    case TFill::Image: {
      // Scaled to cover the window, centred.
      const QSize size = image_.size().scaled(all.size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(all.center() - QPoint(size.width() / 2, size.height() / 2), size);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(target, image_);
      break;
    }
  }
  // The strips darken whatever lies below them, so white text reads on any fill.
  painter.fillRect(QRect(0, 0, all.width(), kTitleHeight), QColor(12, 22, 56, 120));
  // A one-pixel light line separates the title strip from the page.
  painter.fillRect(QRect(0, kTitleHeight, all.width(), 1), QColor(255, 255, 255, 60));
  painter.fillRect(QRect(0, all.height() - kBottomHeight, all.width(), kBottomHeight),
                   QColor(12, 22, 56, 90));
  painter.setPen(QColor(12, 22, 56, 140));
  // Shrunk by one pixel because a one-pixel pen outline extends one pixel past a rectangle's right
  // and bottom edges.
  painter.drawRect(all.adjusted(0, 0, -1, -1));
}

void TStartForm::mousePressEvent(QMouseEvent* event) {
  // Buttons take their own presses, so this handler receives only presses on the background or on
  // mouse-transparent labels; the offset is in window coordinates.
  dragStart_ = event->position().toPoint();
  dragging_ = true;
  QWidget::mousePressEvent(event);
}

void TStartForm::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    // The window manager moves the window where it can; elsewhere it follows the pointer.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
      move(event->globalPosition().toPoint() - dragStart_);
    }
  }
  QWidget::mouseMoveEvent(event);
}

}  // namespace melvaro
