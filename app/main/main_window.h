// TForm1: the main (burning) window. It holds the burning list of the current task
// (TrackBox for an Audio CD, clbox for an MP3 disc or an image task), the explorer panel
// the files are dragged from, the drive selector, the capacity bar over its ruler, the
// menus and tool bars, and the one disc engine object and audio CD writer of the run.
//
// The window's decisions are plain methods (the rows, the totals, the task files, the
// drive selection, the close query); slots are one-line calls into them, so tests drive
// the same code a click does.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_host.h"
#include "main/burning_window.h"
#include "main/task_files.h"

class QTableWidgetItem;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QMenu;
class QSplitter;
class QToolBar;

namespace melvaro {

class TBurningList;
class TClock;
class TCapacityBar;
class TDriveNotes;
class TCDWriterXP;
class TDiscBurner;
class TExplorerPanel;
class TLengthRuler;
class TSizeRuler;
class TStartForm;
class TTransport;

// How the window reaches its drives; the program uses the defaults.
struct TMainWindowSetup {
  QString programFolder;            // empty: the start screen's
  TTransport* transport = nullptr;  // null: the process's transport
  std::string libraryPath;          // the drive plug-in to try first; empty: the usual places
  bool preferPassThrough = true;
  TClock* clock = nullptr;  // the engine's sleeps and waits; null: real time
};

class TForm1 final : public QMainWindow, public TBurningWindow, public TJobHost {
  Q_OBJECT

 public:
  enum TMode { AudioCd = 0, Mp3Disc = 1 };

  // Creates the window hidden: the work folder "temp" in the program folder, the drive
  // transport and its drive list; without any drive transport the window is disabled and
  // the user told so.
  TForm1(TStartForm* startForm, const TMainWindowSetup& setup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // TBurningWindow. `caption` is the window's whole caption for the task.
  QWidget* Window() override { return this; }
  void PrepareTask(TTask task, const QString& caption) override;
  bool CloseWindow() override;

  // TJobHost.
  QWidget& HostWindow() override { return *this; }
  QString ChosenDrive() const override;
  int ChosenDriveIndex() const override;
  // Fills the engine's compilation from clbox (after the session import when
  // `importSession` is not 0). False when nothing was added because the list is empty
  // (the user is told) or a row could not be added (the user is told which).
  bool FillCompilation(uint8_t importSession) override;
  QStringList TrackFiles() const override;
  void AddDiscFiles(const QStringList& paths) override;
  void SaveTaskFile() override { SaveTask(); }
  void CloseHost() override { CloseWindow(); }

  // State.
  int Mode() const { return tag_; }
  void SetMode(int mode) { tag_ = mode; }
  TTask Task() const { return task_; }
  // The width that shows every tool bar of the task whole; at least the design's width.
  int PreferredWidth() const;
  bool TaskChanged() const { return taskChanged_; }
  void SetTaskChanged(bool changed) { taskChanged_ = changed; }
  bool ClosedFlag() const { return closed_; }
  QString ProgramFolder() const override { return programFolder_; }
  QString WorkFolder() const { return workFolder_; }
  void SetWorkFolder(const QString& folder) { workFolder_ = folder; }

  // The parts the other windows and the tests reach.
  TDiscBurner& Burner() override { return *burner_; }
  TCDWriterXP& AudioWriter() override { return *writer_; }
  TBurningList* TrackBox() const { return trackBox_; }
  TBurningList* Clbox() const { return clbox_; }
  TBurningList* CurrentList() const;
  TExplorerPanel* Explorer() const { return explorer_; }
  QComboBox* DriveCombo() const { return cbDrives_; }
  QLabel* DriveLabel() const { return lDrive_; }
  TCapacityBar* CapacityBar() const { return bar_; }
  TSizeRuler* SizeRuler() const { return imgSize_; }
  // The status bar's notes on drive nodes this user cannot use.
  TDriveNotes* DriveNotes() const { return driveNotes_; }
  QAction* BurnAction() const { return actBurn_; }
  // The visible tool bars' object names from left to right (as laid out).
  QStringList ToolBarOrder() const;
  QToolBar* ToolBar(const QString& name) const;

  // Rows (Part of the lists' logic; each marks nothing by itself unless said).
  // Appends Audio CD rows for `paths`: caption "Track n", path, type, time measured
  // from the file ("Error" when it cannot be measured).
  void AddTracks(const QStringList& paths);
  // Appends MP3 disc rows: a file with its size, a folder (with or without its
  // trailing "/") as "path/" with the size of everything below it.
  void AddDiscRows(const QStringList& paths);
  // The explorer drop on the list of the current mode: the selected files of the
  // explorer list, then the totals, then the task marked changed.
  void DropFromExplorer();
  // A drop of paths from the desktop's file manager (or the Add commands): Audio CD
  // mode adds the audio files among them (a folder: its audio files, in name order,
  // folders below included); MP3 disc mode adds every file and folder.
  void AddPaths(const QStringList& paths);
  void AddFilesCommand();
  void AddFolderCommand();
  void RemoveSelected();
  void RemoveAll();

  // Totals read from the cells (held at the largest int64_t rather than overflowing), and
  // the capacity bar set from them.
  int64_t TotalTime() const override;
  TDiscText DiscText() const override;
  int64_t TotalSize() const;
  void UpdateCapacityBar();

  // Task files.
  std::vector<TTrackCells> TrackRows() const;
  std::vector<TDiscCells> DiscRows() const;
  void LoadTrackRows(const std::vector<TTrackCells>& rows);
  // The Audio CD list's columns from the title on hold the CD-Text, edited in place.
  static constexpr int kTrackTitleColumn = 4;
  void LoadDiscRows(const std::vector<TDiscCells>& rows);
  enum class TSaveResult { Saved, Cancelled, Failed };
  TSaveResult SaveTask();
  void OpenTask();
  // New: asks to save a changed task (Cancel stops and returns false), empties both
  // lists, clears the bar and the task-changed mark.
  bool NewTask();
  // The close query: true when the window may close.
  bool CloseQuery();

  // Drives.
  void FillAudioDrives();
  // Fills the combo with the engine's drive list and selects as the task asks: the
  // first drive that writes CD-R, DVD-R or DVD-RAM (else the last), or with `last` the
  // last drive.
  void FillEngineDrives(bool last);
  // The combo's change handling for item `index`.
  void SelectDriveItem(int index);
  void DriveChanged();
  void Eject();

  // Preview.
  void Play();
  void StopPlaying();
  bool Playing() const;
  // The hidden preview player; null until the first preview.
  QMediaPlayer* Player() const { return player_; }
  // The file a preview or the information command acts on; empty without a selection.
  QString SelectedFile() const;

  // Commands whose windows live in other modules; unset, they do nothing.
  std::function<void()> OnBurnDisc;
  std::function<void()> OnEraseDisc;
  std::function<void()> OnBuildImage;
  std::function<void()> OnBurnImage;
  std::function<void()> OnOptions;
  std::function<void()> OnDriveInformation;
  std::function<void()> OnDiscInformation;
  std::function<void()> OnFileInformation;
  // The update check, with the text to show when it fails.
  std::function<void(const QString& failureText)> OnUpdateCheck;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The pictures are drawn again when a skin changes the tool bars' colours.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Appends a row of the Audio CD list: only its CD-Text cells can be edited.
  void AppendTrackRow(const QStringList& cells);
  // A title or performer cell's hint: the text as the disc's CD-Text will carry it.
  void ShowCdTextPreview(QTableWidgetItem* item);
  // An action's picture: a theme name and the style's picture where the theme has none.
  struct TGlyph {
    QAction* action;
    const char* themeName;
    QStyle::StandardPixmap fallback;
  };
  // Draws every action's picture in the tool buttons' text colour, made to read on the
  // tool bars' background; the pop-up menu's entries take their commands' pictures.
  void PaintIcons();
  // Sizes and places the window on its screen (see FitOnScreen) for a window manager's
  // frame of `frame`.
  void PlaceOnScreen(const QMargins& frame);
  // Narrows the drive box as far as the window's width asks for.
  void FitDriveBox();
  // Shows the window, placed on its screen the first time.
  void ShowPlaced();

  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildCentre();
  void PlaceToolBars(const QStringList& order);
  void ShowDriveNotes();
  void ShowList(int mode);
  void ShowHelp();
  void OpenAddress(const QString& address);
  void ShowListMenu(const QPoint& at);
  void Inform(const QString& text);
  // The save dialog for a task file, the mode's extension added to a name typed without
  // one; replacing a file under that longer name is asked first (No shows the dialog
  // again). Empty when cancelled.
  QString AskTaskFileName(bool audio);

  TStartForm* startForm_ = nullptr;
  std::unique_ptr<TDiscBurner> burner_;
  std::unique_ptr<TCDWriterXP> writer_;
  QString programFolder_;
  QString workFolder_;
  int tag_ = Mp3Disc;
  TTask task_ = TTask::Mp3Disc;
  bool taskChanged_ = false;
  bool closed_ = false;
  bool placed_ = false;

  TBurningList* trackBox_ = nullptr;
  TBurningList* clbox_ = nullptr;
  TExplorerPanel* explorer_ = nullptr;
  QGroupBox* listGroup_ = nullptr;
  QGroupBox* explorerGroup_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QComboBox* cbDrives_ = nullptr;
  QLabel* lDrive_ = nullptr;
  QWidget* strip_ = nullptr;
  TLengthRuler* imgLength_ = nullptr;
  TSizeRuler* imgSize_ = nullptr;
  TCapacityBar* bar_ = nullptr;
  // The current drive held a Blu-ray disc when it was chosen: the size ruler shows BD sizes.
  bool bluRayMedium_ = false;
  TDriveNotes* driveNotes_ = nullptr;
  QMenu* listMenu_ = nullptr;
  std::vector<TGlyph> glyphs_;
  QColor iconColour_;  // the pictures' colour; invalid before they are first drawn
  std::vector<std::pair<QAction*, QAction*>> popupCommands_;  // entry, command
  QMenu* toolsMenu_ = nullptr;
  QToolBar* fileBar_ = nullptr;
  QToolBar* driveBar_ = nullptr;
  QToolBar* burnBar_ = nullptr;
  QToolBar* imageBar_ = nullptr;
  QToolBar* helpBar_ = nullptr;

  QAction* actNew_ = nullptr;
  QAction* actOpen_ = nullptr;
  QAction* actSave_ = nullptr;
  QAction* actRemove_ = nullptr;
  QAction* actRemoveAll_ = nullptr;
  QAction* actAddFiles_ = nullptr;
  QAction* actAddFolder_ = nullptr;
  QAction* actEject_ = nullptr;
  QAction* actDriveInfo_ = nullptr;
  QAction* actDiscInfo_ = nullptr;
  QAction* actBurn_ = nullptr;
  QAction* actCopy_ = nullptr;
  QAction* actErase_ = nullptr;
  QAction* actBuildIso_ = nullptr;
  QAction* actBurnIso_ = nullptr;
  QAction* actOptions_ = nullptr;
  QAction* actCheckVersion_ = nullptr;
  QAction* actHelp_ = nullptr;
  QAction* actTechSupport_ = nullptr;
  QAction* actSaleSupport_ = nullptr;
  QAction* actHomePage_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actPlay_ = nullptr;
  QAction* actStop_ = nullptr;
  QAction* actInfo_ = nullptr;

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
};

}  // namespace melvaro
