// TEraseForm: the erase dialog ("Erase Disc"). It blanks a rewritable CD or DVD through
// the engine's erase, quickly or completely; the job dialog's progress timer shows the
// progress, and the engine's OnEraseDone ends the job. While the dialog is visible the
// main window and the start screen are disabled.
#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace melvaro {

class TBurningForm;
class TEraseJob;
class TDiscBurner;
class TJobHost;
class TJobSettings;

class TEraseForm final : public QDialog {
  Q_OBJECT

 public:
  struct TControls {
    QComboBox* cmbDrive = nullptr;
    QComboBox* cmbMethod = nullptr;
    QWidget* quickText = nullptr;
    QWidget* fullText = nullptr;
    QWidget* bdText = nullptr;
    QComboBox* cmbSpeed = nullptr;
    QProgressBar* pbprogress = nullptr;
    QLabel* labProgress = nullptr;
    QLabel* LabElapse = nullptr;
    QLabel* LabRemain = nullptr;
    QPushButton* btnErase = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAbort = nullptr;
  };

  // `jobs`: the job dialog whose progress timer and counters the erase shares;
  // `startForm`: disabled with the main window while this dialog is visible (may be null).
  TEraseForm(TJobHost& mainWindow, TBurningForm& jobs, TJobSettings& settings, QWidget* startForm,
             QWidget* parent = nullptr);
  ~TEraseForm() override;

  const TControls& Ui() const { return ui_; }

  // What showing the dialog does (also run by showEvent).
  void PrepareShow();
  void MethodChanged(int index);
  void Erase();
  void QuickErase();
  void CompleteErase();
  void Abort();
  // The progress timer's erase part: the percentage and the two counters.
  void ShowProgress(int percent, int elapsedSeconds, int remainingSeconds);
  // The erase job's end.
  void EraseDone(bool withError);
  // The erase the dialog shows.
  TEraseJob& Job() { return *job_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Esc does what closing does (QDialog's would hide the dialog without re-enabling the
  // windows behind it).
  void reject() override;

 private:
  TDiscBurner& Burner();
  void RunErase(bool quick);
  void SetListsEnabled(bool enabled);
  void Release();

  TJobHost& main_;
  TBurningForm& jobs_;
  TJobSettings& settings_;
  QWidget* startForm_;
  TControls ui_;
  std::unique_ptr<TEraseJob> job_;
};

// The program's erase dialog (null until it is created).
TEraseForm* EraseForm();
void SetEraseForm(TEraseForm* form);

}  // namespace melvaro
