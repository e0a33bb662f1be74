/*
 * A non-modal window that shows either an MP3 file's MPEG details together with its ID3v1 tag,
 * which can be edited or deleted, or a WAV file's name, location, size and play time. ShowFile
 * disables the main window, loads the file through Load, which chooses LoadMp3 or LoadWav by
 * suffix, and shows the form. hideEvent enables the main window again through disabled_.
 * ShowLayout switches which group boxes are shown, and FitContents sizes the window to them after
 * each change. The tag buttons write through info_'s tag, read the file back and refresh the edits
 * with FillDisplay.
 */
#include "views/file_info_form.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "audio/file_info_text.h"
#include "audio/id3v1_tag.h"
#include "platform/prompter.h"
#include "views/value_label.h"

namespace melvaro {

namespace {

// The least width of the window; FitContents allows up to twice this.
constexpr int kWidth = 370;

// ID3v1 text is 8-bit; Latin-1 is what the readers of this platform take it to be.
QString FromTag(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
// Characters outside Latin-1 come out as '?' through toLatin1.
std::string ToTag(const QString& text) {
  return text.toLatin1().toStdString();
}
QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TFileInfoForm::TFileInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFileInfoForm"));
  setWindowTitle(tr("Information of the Audio File"));
  setAccessibleName(windowTitle());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);

  // MPEG information.
  mpegGroup_ = new QGroupBox(tr("MPEG Information of MP3 Files"), this);
  mpegGroup_->setObjectName(QStringLiteral("gbMpeg"));
  mpegGroup_->setAccessibleName(mpegGroup_->title());
  auto* mpeg = new QFormLayout(mpegGroup_);
  mpeg->setVerticalSpacing(3);
  // Each value label is named after its caption and placed beside it.
  auto row = [](QFormLayout* form, QWidget* parent, const QString& caption, const char* name) {
    auto* value = new TValueLabel(caption, name, parent);
    form->addRow(caption, value);
    return value;
  };
  fileName_ = row(mpeg, mpegGroup_, QStringLiteral("File Name:"), "lFileName");
  fileName_->setWordWrap(true);
  duration_ = row(mpeg, mpegGroup_, tr("Duration:"), "lDuration");
  version_ = row(mpeg, mpegGroup_, tr("Version:"), "lVersion");
  flags_ = row(mpeg, mpegGroup_, tr("Flags:"), "lFlags");
  parameters_ = row(mpeg, mpegGroup_, tr("Parameters:"), "lParameters");
  internal_ = row(mpeg, mpegGroup_, tr("Internal:"), "lInternal");
  column->addWidget(mpegGroup_);

  // The tag.
  id3Group_ = new QGroupBox(tr("ID3 of MP3 Files"), this);
  id3Group_->setObjectName(QStringLiteral("gbId3"));
  id3Group_->setAccessibleName(id3Group_->title());
  auto* id3 = new QGridLayout(id3Group_);
  id3->setVerticalSpacing(3);
  tagStatus_ = new TValueLabel(tr("Tag"), "lTagStatus", id3Group_);
  QFont bold = tagStatus_->font();
  bold.setBold(true);
  tagStatus_->setFont(bold);
  id3->addWidget(tagStatus_, 0, 0, 1, 4);
  // Each edit gets a caption as its buddy, so the caption's & key focuses the edit. `length` caps
  // typing at the tag field's size: 30 for the text fields, 4 for the year.
  auto edit = [&](int r, int c, int span, const QString& caption, const char* name, int length) {
    auto* label = new QLabel(caption, id3Group_);
    auto* e = new QLineEdit(id3Group_);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(caption);
    e->setMaxLength(length);
    label->setBuddy(e);
    id3->addWidget(label, r, c);
    id3->addWidget(e, r, c + 1, 1, span);
    return e;
  };
  title_ = edit(1, 0, 3, tr("&Title:"), "edTitle", 30);
  artist_ = edit(2, 0, 3, tr("A&rtist:"), "edArtist", 30);
  album_ = edit(3, 0, 3, tr("A&lbum:"), "edAlbum", 30);
  comment_ = edit(4, 0, 3, tr("Co&mment:"), "edComment", 30);
  year_ = edit(5, 0, 1, tr("&Year:"), "edYear", 4);
  year_->setMaximumWidth(60);
  auto* trackLabel = new QLabel(tr("Trac&k:"), id3Group_);
  track_ = new QSpinBox(id3Group_);
  track_->setObjectName(QStringLiteral("seTrack"));
  track_->setAccessibleName(tr("Track:"));
  // A track number takes one byte in the tag.
  track_->setRange(0, 255);
  trackLabel->setBuddy(track_);
  id3->addWidget(trackLabel, 5, 2, Qt::AlignRight);
  id3->addWidget(track_, 5, 3);
  auto* genreLabel = new QLabel(tr("&Genre:"), id3Group_);
  genre_ = new QComboBox(id3Group_);
  genre_->setObjectName(QStringLiteral("cbGenre"));
  genre_->setAccessibleName(tr("Genre:"));
  // Not editable, so only a listed genre can be chosen.
  genre_->setEditable(false);
  genre_->setMaxVisibleItems(16);
  genreLabel->setBuddy(genre_);
  id3->addWidget(genreLabel, 6, 0);
  id3->addWidget(genre_, 6, 1, 1, 3);
  auto* tagButtons = new QHBoxLayout;
  update_ = new QPushButton(tr("&Update"), id3Group_);
  update_->setObjectName(QStringLiteral("btnUpdate"));
  update_->setAccessibleName(tr("Update"));
  update_->setAutoDefault(false);
  delete_ = new QPushButton(tr("&Delete ID3"), id3Group_);
  delete_->setObjectName(QStringLiteral("btnDeleteID3"));
  delete_->setAccessibleName(tr("Delete ID3"));
  delete_->setAutoDefault(false);
  tagButtons->addStretch(1);
  tagButtons->addWidget(update_);
  tagButtons->addWidget(delete_);
  id3->addLayout(tagButtons, 7, 0, 1, 4);
  id3->setColumnStretch(1, 1);
  column->addWidget(id3Group_);

  // WAV files.
  wavGroup_ = new QGroupBox(tr("Information of WAV files"), this);
  wavGroup_->setObjectName(QStringLiteral("gbWav"));
  wavGroup_->setAccessibleName(wavGroup_->title());
  auto* wav = new QFormLayout(wavGroup_);
  wavName_ = row(wav, wavGroup_, QStringLiteral("File Name:"), "lWavFileName");
  wavLocation_ = row(wav, wavGroup_, QStringLiteral("Location:"), "lWavLocation");
  wavLocation_->setWordWrap(true);
  wavSize_ = row(wav, wavGroup_, QStringLiteral("File Size:"), "lWavFileSize");
  wavTime_ = row(wav, wavGroup_, QStringLiteral("Time (Hour : Minute : Second):"), "lWavTime");
  column->addWidget(wavGroup_);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(tr("&Close"), this);
  close_->setObjectName(QStringLiteral("btnClose"));
  close_->setAccessibleName(tr("Close"));
  close_->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  column->addLayout(buttons);
  column->addStretch(1);

  connect(update_, &QPushButton::clicked, this, &TFileInfoForm::UpdateTag);
  connect(delete_, &QPushButton::clicked, this, &TFileInfoForm::DeleteTag);
  // Closing only hides the form; hideEvent restores the main window however the form goes away.
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  ShowLayout(true);
}

void TFileInfoForm::ShowLayout(bool mp3) {
  // mp3_ lets ShowFile tell a failed WAV load from a failed MP3 load.
  mp3_ = mp3;
  mpegGroup_->setVisible(mp3);
  id3Group_->setVisible(mp3);
  wavGroup_->setVisible(!mp3);
  FitContents();
}

void TFileInfoForm::FitContents() {
  // The window fits what it shows, at least as wide as the original design's and no
  // wider than a long path needs when it wraps.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->invalidate();
  layout()->activate();
  const QSize hint = layout()->sizeHint();
  // A hint 300 wide gives 370, one 900 wide gives 740, and one 500 wide stays at 500.
  const int width =
      std::clamp(std::max(hint.width(), layout()->totalMinimumSize().width()), kWidth, 2 * kWidth);
  // Labels that wrap give a height for the chosen width, so a long path wrapped at 740 gets the
  // lines it needs.
  const int height =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : hint.height();
  setFixedSize(width, std::max(height, layout()->totalMinimumSize().height()));
}

void TFileInfoForm::ShowFile(const QString& path, const QString& time, QWidget* mainWindow) {
  if (mainWindow) {
    mainWindow->setEnabled(false);
    disabled_ = mainWindow;
  }
  // A failed MP3 load still shows the form after its message, since mp3_ is then true. A failed
  // WAV load shows nothing, and the main window is enabled again.
  if (!Load(path, time) && !mp3_) {
    // A WAV file that cannot be opened: nothing to show.
    if (disabled_) disabled_->setEnabled(true);
    disabled_.clear();
    return;
  }
  // A window of its own (a child would be disabled with the main window), kept above it.
  if (mainWindow && mainWindow->window()->windowHandle()) {
    create();
    if (windowHandle()) windowHandle()->setTransientParent(mainWindow->window()->windowHandle());
  }
  show();
  raise();
  activateWindow();
}

bool TFileInfoForm::Load(const QString& path, const QString& time) {
  // The suffix is compared case-insensitively, so "SONG.MP3" is read as MP3. Any other suffix, or
  // none, is read as WAV.
  if (QFileInfo(path).suffix().compare(QStringLiteral("mp3"), Qt::CaseInsensitive) == 0)
    return LoadMp3(path);
  return LoadWav(path, time);
}

bool TFileInfoForm::LoadMp3(const QString& path) {
  {
    // The blocker keeps the clearing and refilling of the list from emitting index changes. Each
    // item carries its genre code as data, which FillDisplay looks up with findData.
    const QSignalBlocker quiet(genre_);
    genre_->clear();
    for (const audio::TGenre& g : audio::GenresByName())
      genre_->addItem(QString::fromLatin1(g.name.data(), static_cast<qsizetype>(g.name.size())),
                      g.code);
  }
  ShowLayout(true);
  // Set before loading, so the path shows even when loading fails; UpdateTag and DeleteTag read it
  // back from this label.
  fileName_->SetValue(path);
  try {
    info_.Load(path.toStdString());
    const audio::TMp3InfoText text = audio::DescribeMp3(info_);
    duration_->SetValue(FromStd(text.duration));
    version_->SetValue(FromStd(text.version));
    flags_->SetValue(FromStd(text.flags));
    parameters_->SetValue(FromStd(text.parameters));
    internal_->SetValue(FromStd(text.internal));
    FillDisplay();
  } catch (const std::exception&) {
    // The window is sized before the message appears.
    FitContents();
    Fail(QStringLiteral("An error occurs when try to load the information of the MP3 file"));
    return false;
  }
  FitContents();
  return true;
}

bool TFileInfoForm::LoadWav(const QString& path, const QString& time) {
  ShowLayout(false);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Fail(tr("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
  }
  // The file is opened only to test that it can be read; its size is taken before closing.
  const qint64 size = file.size();
  file.close();
  const QFileInfo info(path);
  const QLocale locale;
  wavName_->SetValue(info.fileName());
  wavLocation_->SetValue(QDir::toNativeSeparators(info.absolutePath()) + QDir::separator());
  // In an English locale, 1536 bytes give "1,536 Byte (1.5KB)".
  wavSize_->SetValue((size > 0 ? locale.toString(size) : QString()) + QStringLiteral(" Byte (") +
                     locale.toString(size / 1024.0, 'f', 1) + QStringLiteral("KB)"));
  wavTime_->SetValue(time);
  FitContents();
  return true;
}

void TFileInfoForm::FillDisplay() {
  const audio::TID3v1Tag& tag = info_.Tag();
  tagStatus_->SetValue(FromStd(audio::TagStatusText(tag)));
  if (tag.Found()) {
    artist_->setText(FromTag(tag.Artist()));
    title_->setText(FromTag(tag.Title()));
    year_->setText(FromTag(tag.Year()));
    comment_->setText(FromTag(tag.Comment()));
    album_->setText(FromTag(tag.Album()));
    // findData gives -1 for a code that is not in the list, which leaves the box empty.
    genre_->setCurrentIndex(genre_->findData(tag.Genre()));
    track_->setValue(tag.Track());
  } else {
    // Without a tag, every edit is cleared, no genre is chosen and the track is 0.
    for (QLineEdit* e : {artist_, title_, year_, comment_, album_}) e->clear();
    genre_->setCurrentIndex(-1);
    track_->setValue(0);
  }
}

void TFileInfoForm::UpdateTag() {
  const QString path = fileName_->text();
  // An empty label means no MP3 file has been loaded.
  if (path.isEmpty()) return;
  if (Prompter().MessageBox(this, QStringLiteral("Update the ID3 tag?"),
                            QStringLiteral("ID3 tag update"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Question) != QMessageBox::Yes)
    return;
  audio::TID3v1Tag& tag = info_.Tag();
  tag.SetField(audio::TID3v1Tag::kArtist, ToTag(artist_->text()));
  tag.SetField(audio::TID3v1Tag::kTitle, ToTag(title_->text()));
  // When no genre is chosen, code 0 is written.
  tag.SetGenre(genre_->currentIndex() >= 0 ? genre_->currentData().toInt() : 0);
  tag.SetField(audio::TID3v1Tag::kYear, ToTag(year_->text()));
  tag.SetField(audio::TID3v1Tag::kComment, ToTag(comment_->text()));
  tag.SetField(audio::TID3v1Tag::kAlbum, ToTag(album_->text()));
  tag.SetTrack(track_->value());
  try {
    tag.WriteToFile(path.toStdString());
    // Read back so the edits show what the file now holds.
    tag.ReadFile(path.toStdString());
  } catch (const std::exception& e) {
    Fail(QString::fromLocal8Bit(e.what()));
    return;
  }
  FillDisplay();
}

void TFileInfoForm::DeleteTag() {
  const QString path = fileName_->text();
  if (path.isEmpty()) return;
  if (Prompter().MessageBox(this, QStringLiteral("Delete ID3 tag from file ?"),
                            QStringLiteral("ID3 tag DELETE !"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Question) != QMessageBox::Yes)
    return;
  audio::TID3v1Tag& tag = info_.Tag();
  try {
    // The file is changed directly; ReadFile then brings the tag object in line with it.
    audio::TID3v1Tag::DeleteFromFile(path.toStdString());
    tag.ReadFile(path.toStdString());
  } catch (const std::exception& e) {
    Fail(QString::fromLocal8Bit(e.what()));
    return;
  }
  FillDisplay();
}

void TFileInfoForm::Fail(const QString& text) {
  // Load failures come before the form is shown, so the box then opens without a parent, since the
  // main window is disabled at that point.
  Prompter().MessageBox(isVisible() ? this : nullptr, text, QStringLiteral("Information"));
}

void TFileInfoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitContents();  // with the style's fonts and margins now known
}

void TFileInfoForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Cleared after use, so a second hide enables nothing.
  if (disabled_) disabled_->setEnabled(true);
  disabled_.clear();
}

QLabel* TFileInfoForm::Label(const char* name) const {
  // Finds a child by the object name given in the constructor, such as "lDuration"; null when no
  // QLabel has that name. Edit does the same for "edTitle" and the other edits.
  return findChild<QLabel*>(QString::fromLatin1(name));
}

QLineEdit* TFileInfoForm::Edit(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

}  // namespace melvaro
