/*
 * Builds the disc and sessions dialog: a session list under a fixed-font column header, a group of
 * value labels for the medium, and two buttons. Fill reads the sessions with ReadDiscSessions,
 * keeps the result in sessions_, stores each line's session number on its item and fills the
 * labels. OpenSession then takes the selected line's number, empties the compilation, imports that
 * session into the root folder, reports failures or unread folders, and hands the engine to
 * ShowBrowser. The list stays empty until Fill is called.
 */
#include "views/sessions_form.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "burner/disc_burner.h"
#include "drive/medium_kinds.h"
#include "platform/prompter.h"
#include "views/tree_form.h"
#include "views/value_label.h"

namespace melvaro {

namespace {

// Item data role that holds a line's session number; Fill writes it and OpenSession reads it back.
constexpr int kSessionRole = Qt::UserRole + 1;

// Formats a block count as megabytes with two decimals in the user's locale, at 512 blocks per MB,
// so 359847 blocks gives 702.83 MB.
QString MbText(uint32_t blocks) {
  return QLocale().toString(blocks / 512.0, 'f', 2) + QStringLiteral(" MB");
}

}  // namespace

TfrmSessions::TfrmSessions(TDiscBurner& burner, QWidget* parent)
    : QDialog(parent), burner_(burner) {
  setObjectName(QStringLiteral("TfrmSessions"));
  setWindowTitle(tr("Disc & Sessions Information"));
  setAccessibleName(windowTitle());
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  auto* column = new QVBoxLayout(this);
  auto* sessionsBox = new QGroupBox(tr("Sessions"), this);
  sessionsBox->setObjectName(QStringLiteral("gbSessions"));
  auto* inner = new QVBoxLayout(sessionsBox);
  inner->setSpacing(2);
  // The header and the list share the system fixed font, so the spaced column captions line up
  // with the line texts.
  header_ = new QLabel(QStringLiteral(" Number     Start     Size"), sessionsBox);
  header_->setObjectName(QStringLiteral("lHeader"));
  header_->setFont(fixed);
  list_ = new QListWidget(sessionsBox);
  list_->setObjectName(QStringLiteral("lbSessions"));
  list_->setAccessibleName(tr("Sessions"));
  list_->setFont(fixed);
  header_->setBuddy(list_);
  inner->addWidget(header_);
  inner->addWidget(list_, 1);
  column->addWidget(sessionsBox, 1);

  auto* discBox = new QGroupBox(tr("Disc"), this);
  discBox->setObjectName(QStringLiteral("gbDisc"));
  auto* grid = new QGridLayout(discBox);
  // Makes a caption label and a TValueLabel that carries the same caption, so the value's
  // accessible name says what it is; the caption is the value's buddy.
  auto label = [&](int row, const QString& caption, const char* name) {
    auto* title = new QLabel(caption, discBox);
    auto* value = new TValueLabel(caption, name, discBox);
    title->setBuddy(value);
    grid->addWidget(title, row, 0);
    grid->addWidget(value, row, 1);
    return value;
  };
  medium_ = label(0, QStringLiteral("Medium  :"), "lMedium");
  size_ = label(1, QStringLiteral("Disc Size  :"), "lDiscSize");
  used_ = label(2, QStringLiteral("Used Space  :"), "lUsedSpace");
  grid->setColumnStretch(1, 1);
  column->addWidget(discBox);

  auto* buttons = new QHBoxLayout;
  showFiles_ = new QPushButton(tr("Show Files"), this);
  showFiles_->setObjectName(QStringLiteral("btnShowFiles"));
  showFiles_->setAccessibleName(showFiles_->text());
  // No button takes Return by default; keyPressEvent turns Return and Enter into accept instead.
  showFiles_->setAutoDefault(false);
  close_ = new QPushButton(tr("Close"), this);
  close_->setObjectName(QStringLiteral("btnClose"));
  close_->setAccessibleName(close_->text());
  close_->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(showFiles_);
  buttons->addWidget(close_);
  column->addLayout(buttons);

  connect(showFiles_, &QPushButton::clicked, this, &TfrmSessions::OpenSession);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // A single click opens the clicked session at once; a double click closes the dialog.
  connect(list_, &QListWidget::itemClicked, this, [this] { OpenSession(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

  // Default browser: a modal TfrmTree on the stack, destroyed when it closes; the member can be
  // replaced or cleared, and OpenSession skips it when it is empty.
  ShowBrowser = [this](TDiscBurner& engine) {
    TfrmTree browser(engine, this);
    browser.exec();
  };
  resize(420, 360);
}

// Clearing first keeps repeated calls from stacking lines; the lines are listed even when there is
// no disc information, and in that case the three labels are blanked.
void TfrmSessions::Fill() {
  list_->clear();
  sessions_ = ReadDiscSessions(burner_);
  for (const TSessionLine& line : sessions_.lines) {
    auto* item = new QListWidgetItem(line.text, list_);
    item->setData(kSessionRole, line.session);
  }
  if (!sessions_.discInformation) {
    medium_->SetValue(QString());
    size_->SetValue(QString());
    used_->SetValue(QString());
    return;
  }
  // A medium kind beyond the name table falls back to entry 0; the name is copied with its
  // explicit length.
  const uint8_t kind = sessions_.mediumKind < MediumKindNames.size() ? sessions_.mediumKind : 0;
  medium_->SetValue(QString::fromLatin1(MediumKindNames[kind].data(),
                                        static_cast<qsizetype>(MediumKindNames[kind].size())));
  size_->SetValue(MbText(sessions_.capacityBlocks));
  used_->SetValue(MbText(sessions_.usedBlocks));
}

void TfrmSessions::OpenSession() {
  const int index = list_->currentRow();
  // A current row can exist without being selected, so both are checked before anything is read.
  if (index < 0 || !list_->currentItem()->isSelected()) {
    Prompter().MessageBox(this, QStringLiteral("Select session from list"), tr("Information"));
    return;
  }
  // With fewer than two lines, or with the last line chosen, nothing happens.
  if (list_->count() < 2 || index == list_->count() - 1) return;
  const int session = list_->item(index)->data(kSessionRole).toInt();
  // Numbers outside 1 to 255 are ignored because the import takes the number as a uint8_t.
  if (session < 1 || session > 255) return;
  // The compilation is emptied before the import, so the browser shows only this session's
  // entries.
  burner_.Compilation().ClearCompilation(65535, 8191);
  bool imported = false;
  // An exception from the import counts as a failed import.
  try {
    imported = burner_.ImportSession(static_cast<uint8_t>(session), burner_.RootDir());
  } catch (const std::exception&) {
    imported = false;
  }
  if (!imported) {
    Prompter().MessageBox(
        this, tr("The files of session %1 could not be read from the disc.").arg(session),
        tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  // A successful import can still leave folders unread; they are listed one per line in a warning,
  // and the browser is shown anyway.
  if (!burner_.Compilation().UnreadDirectories.empty()) {
    QStringList folders;
    for (const std::string& d : burner_.Compilation().UnreadDirectories)
      folders << QString::fromStdString(d);
    Prompter().MessageBox(this,
                          tr("Some folders of session %1 could not be read from the disc; their "
                             "files are not listed:\n%2")
                              .arg(session)
                              .arg(folders.join(QLatin1Char('\n'))),
                          tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
  }
  if (ShowBrowser) ShowBrowser(burner_);
}

// Return or Enter closes the dialog with accept whatever has focus; every other key, Escape among
// them, gets the default handling.
void TfrmSessions::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace melvaro
