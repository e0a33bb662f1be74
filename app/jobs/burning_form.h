// TBurningForm: the one window through which every burn job runs (an Audio CD, an MP3
// data disc, building an .ISO file, burning an .ISO file). Before a job it shows the
// job's options; Start checks the input and the drive, writes the optional autorun
// files, switches to the progress page and runs the job flow; the flow, the progress
// timer and the engine's completion events write into the dialog's counters, bars and
// coloured log.
//
// The dialog lives for the whole run (BurningForm()). Its decisions are plain methods
// that the buttons call and tests call directly; the user's answers come through the
// prompter, and the waits, the timer, the printer, the layout window, exit and
// power-off through the hooks below.
#pragma once

#include <QColor>
#include <QDialog>
#include <QTime>
#include <functional>
#include <memory>

#include "jobs/debug_lines.h"
#include "jobs/job_log.h"
#include "jobs/job_state.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolButton;

namespace melvaro {

class TAudioCdBurn;
class TDiscJob;
struct TDiscJobEnd;
struct TDiscJobRequest;
class TDiscBurner;
class TJobHost;
class TJobRegistry;
class TJobSettings;
class TProgressTicker;
class TWorker;

class TBurningForm final : public QDialog {
  Q_OBJECT

 public:
  // The dialog's controls, by their names.
  struct TControls {
    // Options page.
    QGroupBox* gpbOption = nullptr;
    QComboBox* cbspeed = nullptr;
    QCheckBox* cCloseDisc = nullptr;
    QCheckBox* cTestWrite = nullptr;
    QCheckBox* cEject = nullptr;
    QCheckBox* cBootable = nullptr;
    QCheckBox* cShowFiles = nullptr;
    QCheckBox* cVerify = nullptr;    // Burn MP3, Burn .ISO: read the data back
    QCheckBox* cChecksum = nullptr;  // Build .ISO: the image's .sha256 file
    QCheckBox* CloseDisc0 = nullptr;
    QCheckBox* CloseSession0 = nullptr;
    QCheckBox* Eject0 = nullptr;
    QCheckBox* TestWrite0 = nullptr;
    QCheckBox* BurnProof0 = nullptr;
    QCheckBox* Joliet0 = nullptr;
    QCheckBox* DiscAtOnce0 = nullptr;
    QCheckBox* CdText0 = nullptr;
    QWidget* dataBoxes = nullptr;   // the data-disc and image boxes
    QWidget* audioBoxes = nullptr;  // the six Audio CD boxes
    QPushButton* btnAdvance = nullptr;
    QPushButton* btnStartBurn = nullptr;
    // Preference page.
    QGroupBox* gpbPreference = nullptr;
    QWidget* labelRow = nullptr;  // "Volume Label of Disc"
    QLineEdit* edtLabel = nullptr;
    QWidget* isoRow = nullptr;  // ".ISO File Name:"
    QLineEdit* edtISO = nullptr;
    QToolButton* btnISO = nullptr;
    QCheckBox* chkQuick = nullptr;
    QGroupBox* gpbIcon = nullptr;
    QRadioButton* rdbBlank = nullptr;
    QRadioButton* rdbCustom = nullptr;
    QRadioButton* rdbAutoIcon = nullptr;
    QLineEdit* edtIcon = nullptr;
    QToolButton* btnIcon = nullptr;
    QLabel* imgIcon = nullptr;
    QGroupBox* gpbAutoRun = nullptr;
    QCheckBox* chkAutoRun = nullptr;
    QLineEdit* edtAutoRun = nullptr;
    QToolButton* btnAutoRun = nullptr;
    // Burn .ISO page.
    QGroupBox* gpbBurnISO = nullptr;
    QLineEdit* edtSourceISO = nullptr;
    QToolButton* btnSourceISO = nullptr;
    QComboBox* cmbDriveISO = nullptr;
    // Progress page.
    QGroupBox* gpbProgress = nullptr;
    QLabel* lSize = nullptr;
    QLabel* labFinished = nullptr;
    QLabel* labElapse = nullptr;
    QLabel* labRemain = nullptr;
    QProgressBar* pcd = nullptr;
    QLabel* labProgress = nullptr;
    QWidget* panBuf = nullptr;
    QProgressBar* pBuf = nullptr;
    QWidget* panHBuf = nullptr;
    QProgressBar* pHBuf = nullptr;
    QTextEdit* memo1 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnSaveISO = nullptr;
    QPushButton* btnCloseTrack = nullptr;
    QPushButton* btnEject = nullptr;
    QPushButton* btnDetails = nullptr;
    // Below the pages.
    QPushButton* btnCancel = nullptr;
  };

  TBurningForm(TJobHost& mainWindow, TJobSettings& settings, TJobRegistry& registry,
               QWidget* parent = nullptr);
  ~TBurningForm() override;

  const TControls& Ui() const { return ui_; }
  TDiscBurner& Burner();
  TJobSettings& Settings() { return settings_; }
  TJobState& Job() { return job_; }
  TJobRegistry& Registry() { return registry_; }
  // The engine's report lines of the current job (command failures with their sense
  // texts), in order, with their times; Details shows them and Save writes them.
  TDebugLines& DebugLines() { return *debugLines_; }
  // The drive the job set up in the dialog writes to (empty for an image build).
  QString JobDrive() const;
  // The job's claim on its drive (false: refused, and the user told why); Release ends
  // it and marks the job ended.
  bool ClaimDrive(const QString& drive);
  void ReleaseDrive();
  TProgressTicker& Ticker() { return *ticker_; }
  // Replaces the progress timer (tests tick a manual one).
  void SetTicker(std::unique_ptr<TProgressTicker> ticker);
  // The Audio CD side (not owned; null while the program has none).
  // The dialog shows the job and routes its buttons to it.
  void SetAudioJob(TAudioCdBurn* job);
  TAudioCdBurn* AudioJob() const { return audioJob_; }

  // Dialog state.
  bool ReturnToMainWindow = false;
  QString IconFile;

  // Set-up for a job of `kind`.
  void PrepareJob(TJobKind kind);
  // What showing the dialog does: Start enabled, the speed list rebuilt (kept for an
  // Audio CD job), the boxes from the settings (their change handlers run).
  void ApplyShowState();

  // The log. A timed line is ">>> " + the time + `text` (which begins with a blank).
  void AddLogLine(const QString& text, const QColor& colour);
  void AddTimedLine(const QString& text, const QColor& colour);
  // Replaces the log's last line (appends when the log is empty).
  void ReplaceLastLogLine(const QString& text, const QColor& colour);
  // The decode of `input` standing at `percent`: one timed line, replaced in place while
  // the log's last line is a progress line.
  void ShowDecodeProgress(const QString& input, int percent);
  // Clears the log and writes the four navy lines and the two green timed lines.
  void WriteJobHeader(const QString& stepLine);
  // Saves the log: plain text for a lower-cased ".txt" extension, rich text otherwise;
  // replaces the file atomically. False with `error` set when it cannot be written.
  bool SaveLog(const QString& path, QString* error = nullptr) const;
  // The lines written since the last clear, with their colours.
  const QList<TLogLine>& LogLines() const { return logLines_; }
  // The colour a line of `colour` is shown in: itself, or as near to it as reads on the
  // log's background (the skin's); the saved and printed log keep `colour`.
  QColor ShownLogColour(const QColor& colour) const;
  void SaveLogCommand();
  void PrintLog();
  void ClearLog();
  // Shows every line in its shown colour.
  void RecolourLog();

  // The chosen entry of cbspeed as a WriteSpeed in kB/s ("Max": 0).
  uint16_t ChosenWriteSpeed() const;

  // Start and its steps.
  void Start();
  // The drive-wait loop of a Burn MP3 job; false when the user cancelled.
  bool WaitForDrive();
  void StartBuildImage();
  void StartBurnDataDisc();
  void StartBurnImage();

  // The engine job the dialog shows (data disc, image build, image burn), and the
  // request the dialog's set-up makes of it.
  TDiscJob& DiscJob() { return *discJob_; }
  TDiscJobRequest DiscRequest() const;
  // The progress timer's step.
  void UpdateProgress();
  // The finalizing shown, with its log line.
  void FinalizingTrack();
  // The completion sound, exit and power-off shared with the Audio CD job.
  void ExitAndPowerOff();

  // Buttons. Abort asks first while a disc is being written.
  void Abort();
  void Advance();
  void SaveIso();
  // Closes the session a failed job left open (on a worker), else the track.
  void CloseTrack();
  void ShowDetails();
  void DoneAndEject();
  void SelectIsoDrive(int index);

  // Autorun files (autorun_files.cpp).
  // The temp folder made and emptied of the two autorun files; false (user told) when
  // it cannot be made.
  bool PrepareTempFolder();
  // The rest: autorun.inf, icon.ico, the list rows. False when a check stopped Start.
  bool WriteAutorunEntries();
  bool WriteAutorunFiles() { return PrepareTempFolder() && WriteAutorunEntries(); }
  void AddFileToDiscList(const QString& path);
  QString TempFolder() const;
  // Field handlers of the Preference page.
  void IconChoiceChanged();
  void IconFileEdited();
  void ChooseIconFile();
  void AutoRunFileEdited();
  void AutoRunToggled();
  void ChooseAutoRunFile();
  // The 32 x 32 preview picture (null when cleared).
  QImage PreviewIcon() const;
  bool PreviewIsIcon() const { return previewIsIcon_; }

  // Hooks. Wait: a wait on the main thread that keeps the windows responsive (the
  // event loop); Now: the clock of the timed lines; ShowLayoutBeforeBurn: the disc
  // layout window before a burn (false: the user backed out; unset: skipped);
  // ChoosePrinter: the printer set-up and print dialogs (false: cancelled); ExitProgram
  // and PowerOff: the after-job actions.
  std::function<void(int milliseconds)> Wait;
  std::function<QTime()> Now;
  std::function<bool(QWidget* parent)> ShowLayoutBeforeBurn;
  std::function<bool(QPrinter& printer)> ChoosePrinter;
  std::function<void()> ExitProgram;
  std::function<void()> PowerOff;

 protected:
  void showEvent(QShowEvent* event) override;
  // While a job runs, closing minimizes; after it, the dialog goes and the main window
  // comes back. Esc does the same as closing.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  // The log's lines take their shown colours again when a skin changes its background.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildOptionsPage();
  QWidget* BuildPreferencePage();
  QWidget* BuildBurnIsoPage();
  QWidget* BuildProgressPage();
  void ConnectHandlers();
  void BoxChanged(QCheckBox* box, bool value);
  void AudioTestWriteChanged(bool checked);
  void ChooseIsoFile();
  void ChooseSourceIso();
  void ShowNotReady(const QString& text);
  void ShowRunning(const QString& caption, const QString& doneCaption, bool hideStart);
  void SetPreview(const QImage& image, bool isIcon);
  void EjectSequence();
  void ConnectDiscJob();
  // The Audio CD job's view (burning_audio.cpp).
  void PrepareAudioJob();
  void StartAudioCd();
  void AudioCaching(int track, double percent);
  void AudioJobFinished(bool written, bool unfinishedSession);
  void DiscJobFinished(const TDiscJobEnd& end);
  void ShowFinalizing();
  void DeleteAutorunFiles();
  void Inform(const QString& text, const char* caption = "Information");
  void CloseSessionDone(bool closed, const QString& error);
  void RefreshDetails();

  TJobHost& main_;
  TJobSettings& settings_;
  TJobRegistry& registry_;
  TControls ui_;
  TJobState job_;
  std::unique_ptr<TProgressTicker> ticker_;
  TAudioCdBurn* audioJob_ = nullptr;
  std::shared_ptr<TDebugLines> debugLines_;
  std::unique_ptr<TDiscJob> discJob_;
  std::unique_ptr<TWorker> closer_;  // closes an unfinished session
  QDialog* details_ = nullptr;
  QList<TLogLine> logLines_;
  QImage preview_;
  bool previewIsIcon_ = false;
};

// The program's job dialog (null until the program has created it).
TBurningForm* BurningForm();
void SetBurningForm(TBurningForm* form);

}  // namespace melvaro
