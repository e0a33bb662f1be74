// TForm1: the burning lists' rows, their totals, the task files and the close query.
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include "audiocd/cd_text.h"
#include "burner/disc_burner.h"
#include "common/burning_rows.h"
#include "common/track_texts.h"
#include "main/audio_track_files.h"
#include "main/burning_list.h"
#include "main/capacity_strip.h"
#include "main/explorer_panel.h"
#include "main/list_compilation.h"
#include "main/main_window.h"
#include "main/screen_fit.h"
#include "main/start_form.h"
#include "main/track_length.h"
#include "platform/prompter.h"

namespace melvaro {

namespace {

// The filters are written as "description|pattern" and go through QtFileFilter before they reach a
// dialog.
const QString kCdtFilter = QStringLiteral("Audio CD Task File (*.cdt)|*.cdt");
const QString kMptFilter = QStringLiteral("MP3 Disc Task File (*.mpt)|*.mpt");
// Both NewTask and CloseQuery ask this question.
const QString kChangedQuestion = QStringLiteral("The task has been changed, save it?");

// The audio files below a folder, folders first visited in name order.
QStringList AudioFilesIn(const QString& folder) {
  QStringList found;
  QDir dir(folder);
  // Entries are sorted by name without regard to case, with folders after files, so a folder's own
  // files come before those of its subfolders.
  const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                         QDir::Name | QDir::IgnoreCase | QDir::DirsLast);
  for (const QFileInfo& entry : entries) {
    // A symbolic link to a folder is neither descended nor added, which keeps a link that points
    // back up from recursing without end; a link to an audio file is added.
    if (entry.isDir() && !entry.isSymLink())
      found << AudioFilesIn(entry.filePath());
    else if (entry.isFile() && IsAudioTrackName(entry.fileName()))
      found << entry.filePath();
  }
  return found;
}

}  // namespace

// Columns are 0 caption, 1 path, 2 type, 3 time and from kTrackTitleColumn on the CD-Text cells.
// The caption takes the row count before the append, so numbering continues after the rows already
// there. Neither the bar nor the task-changed mark is touched; DropFromExplorer and AddPaths do
// that.
void TForm1::AddTracks(const QStringList& paths) {
  for (const QString& path : paths) {
    const int before = trackBox_->rowCount();
    const std::optional<int64_t> ms = TrackLengthMs(path);
    AppendTrackRow(QStringList{TrackCaption(before), path, TrackType(path),
                               ms ? TimeText(SecondsOfLength(*ms)) : QStringLiteral("Error")} +
                   TrackTextCells(path));
  }
}

void TForm1::ShowCdTextPreview(QTableWidgetItem* item) {
  // Only the CD-Text cells of the Audio CD list get a hint; any other item, or null, is ignored.
  if (!item || item->tableWidget() != trackBox_ || item->column() < kTrackTitleColumn) return;
  // The hint tells what the disc will carry where ISO 8859-1 lacks a character.
  const QString text = item->text();
  const QString carried = QString::fromStdString(audiocd::CdTextPreview(text.toStdString()));
  // Signals are blocked so that setting the hint does not raise another change signal of the list.
  const QSignalBlocker quiet(trackBox_);
  item->setToolTip(carried == text ? text : tr("CD-Text: %1").arg(carried));
}

// AppendRow may leave cells without an item, so one is created for each column before its flags
// can be set; columns before the title stay read-only.
void TForm1::AppendTrackRow(const QStringList& cells) {
  const int row = trackBox_->AppendRow(cells);
  for (int column = 0; column < trackBox_->columnCount(); ++column) {
    QTableWidgetItem* item = trackBox_->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      trackBox_->setItem(row, column, item);
    }
    const bool text = column >= kTrackTitleColumn;
    item->setFlags(text ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    if (text) ShowCdTextPreview(item);
  }
}

TDiscText TForm1::DiscText() const {
  std::vector<QStringList> rows;
  for (int row = 0; row < trackBox_->rowCount(); ++row) rows.push_back(trackBox_->Cells(row));
  return DiscTextOfRows(rows);
}

void TForm1::AddDiscRows(const QStringList& paths) {
  for (QString path : paths) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const bool folder = QFileInfo(path).isDir();
    if (folder && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    // The size is read through the path's local 8-bit encoding; for a folder it covers everything
    // below it.
    const int64_t size = TCompilation::SourceFileSize(QFile::encodeName(path).toStdString());
    const int row = clbox_->AppendRow({path, SizeText(size)});
    clbox_->item(row, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

// The last branch is taken only for a mode value other than the two enum values, which SetMode
// accepts; then neither the bar nor the mark changes.
void TForm1::DropFromExplorer() {
  const QStringList files = explorer_->SelectedFiles();
  if (tag_ == AudioCd) {
    AddTracks(files);
  } else if (tag_ == Mp3Disc) {
    AddDiscRows(files);
  } else {
    return;
  }
  UpdateCapacityBar();
  taskChanged_ = true;
}

// Paths that yield nothing (no audio file, or no existing path in MP3 disc mode) leave the list,
// the bar and the task-changed mark as they were.
void TForm1::AddPaths(const QStringList& paths) {
  if (tag_ == AudioCd) {
    QStringList audio;
    for (const QString& path : paths) {
      const QFileInfo info(path);
      if (info.isDir())
        audio << AudioFilesIn(path);
      else if (info.isFile() && IsAudioTrackName(path))
        audio << path;
    }
    if (audio.isEmpty()) return;
    AddTracks(audio);
  } else if (tag_ == Mp3Disc) {
    QStringList existing;
    for (const QString& path : paths)
      if (QFileInfo::exists(path)) existing << path;
    if (existing.isEmpty()) return;
    AddDiscRows(existing);
  } else {
    return;
  }
  UpdateCapacityBar();
  taskChanged_ = true;
}

void TForm1::AddFilesCommand() {
  QString filter;
  if (tag_ == AudioCd)
    filter = AudioTrackFilter();
  else if (task_ == TTask::Image)
    filter = tr("All files (*)");
  else
    filter = tr("MP3 files (*.mp3 *.MP3);;All files (*)");
  // The explorer's drive list is no folder a dialog can open, so the home folder is used in its
  // place.
  const QString folder = explorer_->CurrentFolder() == TExplorerPanel::kDrives
                             ? QDir::homePath()
                             : explorer_->CurrentFolder();
  const QStringList files = Prompter().OpenFileNames(this, tr("Add files"), folder, filter);
  if (!files.isEmpty()) AddPaths(files);
}

void TForm1::AddFolderCommand() {
  const QString folder = explorer_->CurrentFolder() == TExplorerPanel::kDrives
                             ? QDir::homePath()
                             : explorer_->CurrentFolder();
  const QString chosen = Prompter().FolderName(this, tr("Add folder"), folder);
  if (!chosen.isEmpty()) AddPaths({chosen});
}

// Rows are removed in the reverse of the order SelectedRows gives, so that with ascending rows
// each removal leaves the indexes still to come in place. The Audio CD mode updates the bar even
// with nothing selected, and the task is marked changed in every case, even without a list or a
// selection.
void TForm1::RemoveSelected() {
  if (TBurningList* list = CurrentList()) {
    const QList<int> rows = list->SelectedRows();
    if (tag_ == AudioCd || !rows.isEmpty()) {
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) list->removeRow(*it);
      UpdateCapacityBar();
    }
  }
  taskChanged_ = true;
}

// The bar is zeroed with the empty hints directly, and the size ruler is reset to the scale for
// zero bytes under the current Blu-ray flag.
void TForm1::RemoveAll() {
  if (tag_ == AudioCd) {
    trackBox_->setRowCount(0);
    bar_->SetTotal(0, EmptyTimeHint());
  } else if (tag_ == Mp3Disc) {
    clbox_->setRowCount(0);
    imgSize_->SetScale(SizeScaleFor(0, bluRayMedium_));
    bar_->SetTotal(0, EmptySizeHint());
  }
  taskChanged_ = true;
}

// Seconds come from the time cell (column 3); AddSaturating holds the sum at the largest int64_t.
int64_t TForm1::TotalTime() const {
  int64_t total = 0;
  for (int row = 0; row < trackBox_->rowCount(); ++row)
    total = AddSaturating(total, TimeCellSeconds(trackBox_->Cells(row).value(3)));
  return total;
}

// The total is parsed back from the size cells' text, so it follows what the list shows, including
// rows loaded from a task file.
int64_t TForm1::TotalSize() const {
  int64_t total = 0;
  for (int row = 0; row < clbox_->rowCount(); ++row)
    total = AddSaturating(total, SizeCellBytes(clbox_->Cells(row).value(1)));
  return total;
}

void TForm1::UpdateCapacityBar() {
  if (tag_ == AudioCd) {
    const int64_t total = TotalTime();
    bar_->SetTotal(TimeBarWidth(total), TimeHint(total));
  } else if (tag_ == Mp3Disc) {
    const int64_t total = TotalSize();
    // The scale is chosen first, since both the ruler and the bar's width depend on it.
    const TSizeScale scale = SizeScaleFor(total, bluRayMedium_);
    imgSize_->SetScale(scale);
    bar_->SetTotal(SizeBarWidth(total, scale), SizeHint(total));
  }
}

// Only path, type and time are kept: the caption and the CD-Text cells are rebuilt on load, the
// CD-Text from the file again.
std::vector<TTrackCells> TForm1::TrackRows() const {
  std::vector<TTrackCells> rows;
  for (int row = 0; row < trackBox_->rowCount(); ++row) {
    const QStringList cells = trackBox_->Cells(row);
    rows.push_back({cells.value(1), cells.value(2), cells.value(3)});
  }
  return rows;
}

std::vector<TDiscCells> TForm1::DiscRows() const {
  std::vector<TDiscCells> rows;
  for (int row = 0; row < clbox_->rowCount(); ++row) {
    const QStringList cells = clbox_->Cells(row);
    // Rows added by AddDiscRows have two cells, so the third value is empty for them.
    rows.push_back({cells.value(0), cells.value(1), cells.value(2)});
  }
  return rows;
}

void TForm1::LoadTrackRows(const std::vector<TTrackCells>& rows) {
  trackBox_->setRowCount(0);
  // Unlike AddTracks, the first cell here is the bare row number, counted from 0.
  for (size_t n = 0; n < rows.size(); ++n)
    AppendTrackRow(QStringList{QString::number(n), rows[n].path, rows[n].type, rows[n].time} +
                   TrackTextCells(rows[n].path));
}

void TForm1::LoadDiscRows(const std::vector<TDiscCells>& rows) {
  clbox_->setRowCount(0);
  for (const TDiscCells& r : rows) {
    const int row = clbox_->AppendRow({r.caption, r.size, r.text});
    clbox_->item(row, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

// For example, a typed "/home/a/list" becomes "/home/a/list.mpt"; if that file exists the user is
// asked, Yes returns it and No shows the dialog again starting at that name. A name typed with its
// extension, or a longer name that does not exist, is returned at once.
QString TForm1::AskTaskFileName(bool audio) {
  const QString extension = audio ? QStringLiteral("cdt") : QStringLiteral("mpt");
  QString start;
  for (;;) {
    const QString typed = Prompter().SaveFileName(this, tr("Save"), start,
                                                  QtFileFilter(audio ? kCdtFilter : kMptFilter));
    const QString name = WithDefaultExtension(typed, extension);
    // The dialog has asked about replacing the name it returned; a file under the name
    // with the extension added is asked about here.
    if (name == typed || !QFileInfo::exists(name)) return name;
    const auto answer = Prompter().MessageBox(
        this,
        tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(name)),
        tr("Save"), QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
    if (answer == QMessageBox::Yes) return name;
    start = name;
  }
}

// The result stays Cancelled when the dialog is cancelled or the mode is neither of the two; the
// task-changed mark is cleared for Saved and Cancelled, and kept only on Failed.
TForm1::TSaveResult TForm1::SaveTask() {
  TSaveResult result = TSaveResult::Cancelled;
  if (tag_ == AudioCd || tag_ == Mp3Disc) {
    const bool audio = tag_ == AudioCd;
    // A line break would split its row in two when the file is read back.
    if (const std::optional<QString> cell =
            audio ? CellWithLineBreak(TrackRows()) : CellWithLineBreak(DiscRows())) {
      Prompter().MessageBox(this,
                            tr("The task cannot be saved: the name \"%1\" holds a line break, "
                               "which a task file cannot keep. Remove it from the list to save "
                               "the task.")
                                .arg(*cell),
                            tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
      return TSaveResult::Failed;
    }
    const QString name = AskTaskFileName(audio);
    if (!name.isEmpty()) {
      QString error;
      // The rows are read from the list again here rather than reused from the line-break check.
      if (WriteTaskFile(name, audio ? CdtText(TrackRows()) : MptText(DiscRows()), &error)) {
        result = TSaveResult::Saved;
      } else {
        Prompter().MessageBox(this, tr("The task could not be saved to %1: %2").arg(name, error),
                              tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
        return TSaveResult::Failed;
      }
    }
  }
  taskChanged_ = false;
  return result;
}

void TForm1::OpenTask() {
  if (tag_ != AudioCd && tag_ != Mp3Disc) {
    // Outside the two modes, and when the dialog is cancelled, the task-changed mark is cleared
    // without anything being loaded.
    taskChanged_ = false;
    return;
  }
  const bool audio = tag_ == AudioCd;
  const QString name = Prompter().OpenFileName(this, tr("Open"), QString(),
                                               QtFileFilter(audio ? kCdtFilter : kMptFilter));
  if (name.isEmpty()) {
    taskChanged_ = false;
    return;
  }
  // The file is read before the list is emptied: a name that cannot be read leaves
  // the list as it was.
  QString error;
  const std::optional<QByteArray> text = ReadTaskFile(name, &error);
  if (!text) {
    Prompter().MessageBox(this, tr("Cannot open file \"%1\". %2").arg(name, error),
                          tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  // A file that is not a task file of this kind leaves the list as it was.
  TTaskFault fault;
  // Only the mode's parser runs, so exactly one of the two results is filled and the fault comes
  // from that parser.
  const auto tracks = audio ? ParseCdt(*text, &fault) : std::nullopt;
  const auto files = audio ? std::nullopt : ParseMpt(*text, &fault);
  if (fault.kind != TTaskFault::None) {
    const QString kind = audio ? tr("an Audio CD task file") : tr("an MP3 disc task file");
    const QString why = fault.kind == TTaskFault::NotText
                            ? tr("It is not a text file, so it is not %1.").arg(kind)
                            : tr("Line %1 is not a row of %2.").arg(fault.line).arg(kind);
    Prompter().MessageBox(this, tr("Cannot open file \"%1\". %2").arg(name, why), tr("Information"),
                          QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  if (audio) {
    LoadTrackRows(*tracks);
  } else {
    LoadDiscRows(*files);
  }
  UpdateCapacityBar();
  // A file without any text leaves the task-changed mark as it was.
  if (!text->isEmpty()) taskChanged_ = false;
}

// No discards the rows; Yes continues unless the save failed, so cancelling the save dialog after
// Yes still empties both lists. Both lists are emptied whatever the mode, and the bar is zeroed
// with no hint; the size ruler's scale is not reset.
bool TForm1::NewTask() {
  if (taskChanged_) {
    const auto answer = Prompter().MessageBox(
        this, kChangedQuestion, tr("Query"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
    if (answer == QMessageBox::Cancel) return false;
    // A list whose saving failed is kept.
    if (answer == QMessageBox::Yes && SaveTask() == TSaveResult::Failed) return false;
  }
  trackBox_->setRowCount(0);
  clbox_->setRowCount(0);
  bar_->SetTotal(0, QString());
  taskChanged_ = false;
  return true;
}

bool TForm1::CloseQuery() {
  // A window already closed, or a task not changed, closes without the question.
  if (closed_ || !taskChanged_) return true;
  const auto answer = Prompter().MessageBox(
      this, kChangedQuestion, tr("Query"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
      QMessageBox::Question);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes && SaveTask() == TSaveResult::Failed) return false;
  taskChanged_ = false;
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  // Read before the event is accepted: the start form comes back only when a visible window
  // closes, not when a hidden one is closed through CloseWindow.
  const bool wasShown = isVisible();
  StopPlaying();
  // Set so that a later CloseQuery does not ask again; showEvent clears it when the window is
  // shown once more.
  closed_ = true;
  event->accept();
  if (wasShown && startForm_) startForm_->show();
}

void TForm1::showEvent(QShowEvent* event) {
  closed_ = false;
  QMainWindow::showEvent(event);
  // A window that does not fit where it is (another screen, another scale) is placed
  // again, with its frame when the window manager has told it.
  const QScreen* shown = screen();
  // Only a show the program asked for is checked; a spontaneous one, sent by the window system,
  // leaves the window where it is.
  if (!shown || event->spontaneous()) return;
  QMargins frame(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  // Before the window manager reports a frame, frame and client geometry are equal and the assumed
  // frame is used.
  if (frame.isNull()) frame = kAssumedFrame;
  if (!shown->availableGeometry().contains(geometry().marginsAdded(frame))) PlaceOnScreen(frame);
}

QString TForm1::ChosenDrive() const {
  return cbDrives_->currentText();
}

int TForm1::ChosenDriveIndex() const {
  return cbDrives_->currentIndex();
}

QStringList TForm1::TrackFiles() const {
  QStringList files;
  for (const TTrackCells& row : TrackRows()) files << row.path;
  return files;
}

void TForm1::AddDiscFiles(const QStringList& paths) {
  AddDiscRows(paths);
  UpdateCapacityBar();
}

bool TForm1::CloseWindow() {
  // A hidden window counts as closed whatever close() returns; a visible one returns whether its
  // close event was accepted.
  return !isVisible() ? (close(), true) : close();
}

bool TForm1::FillCompilation(uint8_t importSession) {
  // The session is imported before the empty check, so it is imported even when the list then
  // turns out to be empty.
  if (importSession != 0) {
    burner_->Compilation().ImportSessionNumber = 0;
    burner_->ImportSession(importSession, burner_->RootDir());
  }
  if (clbox_->rowCount() == 0) {
    Prompter().MessageBox(this, QStringLiteral("Atleast one MP3 file should be selected"),
                          tr("Information"));
    return false;
  }
  for (int row = 0; row < clbox_->rowCount(); ++row) {
    QString error;
    // Each row's path cell is added in order; the first row that fails stops the loop, and nothing
    // here removes the rows added before it.
    if (!AddListedPath(burner_->Compilation(), clbox_->Cells(row).value(0), &error)) {
      Prompter().MessageBox(this, error, tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
      return false;
    }
  }
  return true;
}

}  // namespace melvaro
