/*
 * Builds the erase dialog in code and drives one erase at a time: Erase claims the drive in the
 * job dialog's registry, builds a request from the three lists, lets the job pick and test the
 * drive, then locks the controls; RunErase checks the disc, asks for confirmation and starts the
 * shared progress ticker and the job. The job's Finished signal comes back to EraseDone, which
 * stops the ticker and releases the claim. The form shares the job dialog's ElapsedSeconds and
 * RemainingSeconds counters, and the job dialog reaches the form through the program-wide pointer
 * that EraseForm returns to call ShowProgress. The Cancel button's enabled state also decides
 * whether the dialog may close.
 */
#include "jobs/erase_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "burner/disc_burner.h"
#include "common/button_caption.h"
#include "jobs/burning_form.h"
#include "jobs/erase_job.h"
#include "jobs/job_host.h"
#include "jobs/job_log.h"
#include "jobs/job_registry.h"
#include "jobs/job_settings.h"
#include "jobs/progress_ticker.h"
#include "jobs/speed_list.h"
#include "platform/prompter.h"

namespace melvaro {

namespace {

// Set only through SetEraseForm; the destructor clears it only while it still points at the form
// being destroyed.
TEraseForm* programEraseForm = nullptr;

// Each line becomes its own label in a zero-margin, zero-spacing column; the accessible name joins
// the lines with no separator, so only a trailing space on a line keeps words apart.
QWidget* TextLines(const char* name, const QStringList& lines) {
  auto* box = new QWidget;
  box->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const QString& line : lines) layout->addWidget(new QLabel(line));
  box->setAccessibleName(lines.join(QString()));
  return box;
}

}  // namespace

TEraseForm* EraseForm() {
  return programEraseForm;
}

void SetEraseForm(TEraseForm* form) {
  programEraseForm = form;
}

TEraseForm::TEraseForm(TJobHost& mainWindow, TBurningForm& jobs, TJobSettings& settings,
                       QWidget* startForm, QWidget* parent)
    : QDialog(parent), main_(mainWindow), jobs_(jobs), settings_(settings), startForm_(startForm) {
  setObjectName(QStringLiteral("TEraseForm"));
  setWindowTitle(tr("Erase Disc"));
  setAccessibleName(tr("Erase Disc"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);

  // Sets the object name and the accessible name, and returns the widget so that it can be
  // created, named and stored in one statement.
  auto named = [](auto* widget, const char* name, const QString& accessible) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(accessible);
    return widget;
  };
  ui_.cmbDrive = named(new QComboBox, "cmbDrive", tr("Select the drive"));
  ui_.cmbMethod = named(new QComboBox, "cmbMethod", tr("Select the erase method"));
  // The order of these items is relied on: index 0 is the quick erase, 1 the full erase, 2 the
  // BD-RE format; MethodChanged, Erase and RunErase all test these indexes.
  ui_.cmbMethod->addItems({tr("Quick erase rewritable disc"), tr("Full erase rewritable disc"),
                           tr("Format BD-RE without spare areas")});
  ui_.quickText = TextLines(
      "quickText", {QStringLiteral("The disc appear to be empty but data is not physically"),
                    QStringLiteral("erased. Use this option with caution if the disc contains"),
                    QStringLiteral("confidential data.")});
  ui_.fullText = TextLines(
      "fullText", {QStringLiteral("Select this option will physically erase all data in the "),
                   QStringLiteral("disc. Note: Physicall erasing will take more time.")});
  ui_.bdText = TextLines(
      "bdText", {tr("A BD-RE is formatted anew without spare areas: it is then written at"),
                 tr("full speed, with no defect management. Other discs are not changed.")});
  ui_.cmbSpeed = named(new QComboBox, "cmbSpeed", tr("Select the erase speed"));
  ui_.pbprogress = named(new QProgressBar, "pbprogress", tr("Progress"));
  ui_.pbprogress->setTextVisible(false);
  ui_.labProgress = named(new QLabel, "labProgress", tr("Progress percentage"));
  ui_.labProgress->setMinimumWidth(40);
  ui_.LabElapse = named(new QLabel, "LabElapse", tr("Elapse Time:"));
  ui_.LabRemain = named(new QLabel, "LabRemain", tr("Remain Time:"));
  ui_.btnErase = named(new QPushButton(tr("&Erase")), "btnErase", tr("Erase"));
  ui_.btnCancel = named(new QPushButton(tr("&Cancel")), "btnCancel", tr("Cancel"));
  ui_.btnAbort = named(new QPushButton(tr("&Abort")), "btnAbort", tr("Abort"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Select the drive")));
  layout->addWidget(ui_.cmbDrive);
  layout->addWidget(new QLabel(tr("Select the erase method")));
  layout->addWidget(ui_.cmbMethod);
  auto* descriptions = new QVBoxLayout;
  descriptions->addWidget(ui_.quickText);
  descriptions->addWidget(ui_.fullText);
  descriptions->addWidget(ui_.bdText);
  layout->addLayout(descriptions);
  layout->addWidget(new QLabel(tr("Select the erase speed")));
  layout->addWidget(ui_.cmbSpeed);
  layout->addWidget(new QLabel(tr("Progress")));
  auto* progress = new QHBoxLayout;
  progress->addWidget(ui_.pbprogress, 1);
  progress->addWidget(ui_.labProgress);
  layout->addLayout(progress);
  auto* times = new QGridLayout;
  times->addWidget(new QLabel(tr("Elapse Time:")), 0, 0);
  times->addWidget(ui_.LabElapse, 0, 1);
  times->addWidget(new QLabel(tr("Remain Time:")), 0, 2);
  times->addWidget(ui_.LabRemain, 0, 3);
  times->setColumnStretch(1, 1);
  times->setColumnStretch(3, 1);
  layout->addLayout(times);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui_.btnAbort);
  buttons->addStretch(1);
  buttons->addWidget(ui_.btnErase);
  buttons->addWidget(ui_.btnCancel);
  layout->addLayout(buttons);
  // Abort is shown only while an erase runs; Erase shows it and EraseDone and PrepareShow hide it
  // again.
  ui_.btnAbort->setVisible(false);
  resize(420, sizeHint().height());

  connect(ui_.cmbMethod, &QComboBox::currentIndexChanged, this, &TEraseForm::MethodChanged);
  connect(ui_.btnErase, &QPushButton::clicked, this, &TEraseForm::Erase);
  connect(ui_.btnAbort, &QPushButton::clicked, this, &TEraseForm::Abort);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TEraseForm::close);
  // Created after the widgets; constructing the job hooks the burner's erase-done callback, and
  // Finished is routed to EraseDone.
  job_ = std::make_unique<TEraseJob>(main_, settings_);
  connect(job_.get(), &TEraseJob::Finished, this, &TEraseForm::EraseDone);
}

TEraseForm::~TEraseForm() {
  if (programEraseForm == this) programEraseForm = nullptr;
  // Destroying the job clears the burner's erase-done callback, so the burner holds no callback
  // into a destroyed job.
  job_.reset();
}

TDiscBurner& TEraseForm::Burner() {
  return main_.Burner();
}

void TEraseForm::SetListsEnabled(bool enabled) {
  for (QComboBox* list : {ui_.cmbDrive, ui_.cmbMethod, ui_.cmbSpeed}) list->setEnabled(enabled);
}

void TEraseForm::PrepareShow() {
  FillSpeedList(*ui_.cmbSpeed, Burner());
  SetListsEnabled(true);
  ui_.btnAbort->setVisible(false);
  ui_.btnErase->setVisible(true);
  SetCaption(*ui_.btnCancel, tr("&Cancel"));
  ui_.btnCancel->setEnabled(true);
  const auto& devices = Burner().DeviceList();
  // An empty device list leaves the previous drive entries in place instead of clearing the combo
  // box.
  if (!devices.empty()) {
    ui_.cmbDrive->clear();
    for (const std::string& entry : devices) ui_.cmbDrive->addItem(QString::fromStdString(entry));
    ui_.cmbDrive->setCurrentIndex(0);
  }
  ui_.cmbMethod->setCurrentIndex(0);
  // Called directly because setCurrentIndex(0) emits no change signal when the index is already 0,
  // and the descriptions must still match the first method.
  MethodChanged(0);
  ui_.pbprogress->setValue(0);
  ui_.labProgress->clear();
  // The main window and the start form stay disabled until closeEvent accepts a close.
  main_.HostWindow().setEnabled(false);
  if (startForm_) startForm_->setEnabled(false);
}

void TEraseForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show requested by the program resets the dialog; a spontaneous show, such as one from
  // the window system, keeps the current state.
  if (!event->spontaneous()) PrepareShow();
}

void TEraseForm::closeEvent(QCloseEvent* event) {
  // Cancel is disabled while an erase runs, so every way of closing (the title bar, Esc through
  // reject, the Cancel button) is refused until the erase ends or is aborted.
  if (!ui_.btnCancel->isEnabled()) {
    event->ignore();
    return;
  }
  ui_.pbprogress->setValue(0);
  ui_.labProgress->clear();
  main_.HostWindow().setEnabled(true);
  if (startForm_) startForm_->setEnabled(true);
  event->accept();
}

void TEraseForm::reject() {
  close();
}

void TEraseForm::Release() {
  jobs_.Registry().Release(TJobKind::Erase);
}

void TEraseForm::MethodChanged(int index) {
  ui_.quickText->setVisible(index == 0);
  ui_.fullText->setVisible(index == 1);
  ui_.bdText->setVisible(index == 2);
}

void TEraseForm::Erase() {
  // The drive is claimed before anything is sent to it: a job of this program may be
  // writing to it.
  TEraseJob* job = job_.get();
  TDiscBurner* engine = &Burner();
  // Claim returns false when the drive cannot be taken, and nothing else changes; after a
  // successful claim each exit path calls Release: a drive that is not ready, a disc that cannot
  // be erased, a declined prompt, an abort with no running job, or EraseDone.
  if (!jobs_.Registry().Claim(
          this, TJobKind::Erase, ui_.cmbDrive->currentText(), [job] { job->Cancel(); },
          [engine] { engine->WaitForErase(); }))
    return;
  TEraseRequest request;
  request.drive = ui_.cmbDrive->currentText();
  request.quick = ui_.cmbMethod->currentIndex() == 0;
  request.bdWithoutSpares = ui_.cmbMethod->currentIndex() == 2;
  // Index 0 of the speed list, or -1 for an empty list, means 0 (the fastest); any other entry is
  // parsed from its text.
  request.eraseSpeed =
      ui_.cmbSpeed->currentIndex() <= 0 ? 0 : SpeedEntryValue(ui_.cmbSpeed->currentText());
  QString refusal;
  if (!job_->SelectDrive(request, &refusal)) {
    Release();
    Prompter().MessageBox(this, refusal, QStringLiteral("Informaiton"), QMessageBox::Ok,
                          QMessageBox::Warning);
    return;
  }
  // Reset so that the job dialog's next progress tick logs its start line and counts the erase
  // from zero.
  jobs_.Job().ElapsedSeconds = 0;
  jobs_.Job().RemainingSeconds = 0;
  SetListsEnabled(false);
  ui_.btnErase->setVisible(false);
  ui_.btnCancel->setEnabled(false);
  ui_.btnAbort->setVisible(true);
  // Index 2 (the BD-RE format) also takes the CompleteErase path; the request's bdWithoutSpares
  // flag makes the job format instead of blank.
  if (ui_.cmbMethod->currentIndex() == 0) {
    QuickErase();
  } else {
    CompleteErase();
  }
}

void TEraseForm::RunErase(bool quick) {
  // Tests the disc in the drive that SelectDrive selected, against the method stored in the job's
  // request.
  if (!job_->Erasable()) {
    Release();
    Prompter().MessageBox(this, QStringLiteral("Disc is not Erasable"), QString());
    return;
  }
  const QString caption =
      ui_.cmbMethod->currentIndex() == 2 ? tr("Want to Format the BD-RE without spare areas ?")
      : quick                            ? QStringLiteral("Want to Quick Erase the Disc ?")
              : QStringLiteral("Want to Complete Erase the Disc ? (may take 10-70 mins)");
  if (Prompter().MessageBox(this, QStringLiteral("All Data on the CD will be lost"), caption,
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Warning) != QMessageBox::Yes) {
    Release();
    return;
  }
  jobs_.Ticker().Start();
  // A start the drive refuses ends through the job's end as well.
  job_->Start();
}

void TEraseForm::QuickErase() {
  RunErase(true);
}

void TEraseForm::CompleteErase() {
  RunErase(false);
}

// When no job is running (it was refused or has already ended) the claim is released here;
// otherwise EraseDone releases it. Cancel is re-enabled either way so the dialog can be closed.
void TEraseForm::Abort() {
  job_->Cancel();
  if (!job_->Running()) Release();
  ui_.btnCancel->setEnabled(true);
}

void TEraseForm::ShowProgress(int percent, int elapsedSeconds, int remainingSeconds) {
  ui_.pbprogress->setMaximum(100);
  // Only the bar is clamped; the label shows the raw value, so a reported 105 fills the bar and
  // reads "105%".
  ui_.pbprogress->setValue(std::clamp(percent, 0, 100));
  ui_.labProgress->setText(QString::number(percent) + QLatin1Char('%'));
  ui_.LabElapse->setText(JobTimeText(elapsedSeconds));
  // Nothing remains of an erase the drive reports done.
  ui_.LabRemain->setText(JobTimeText(percent >= 100 ? 0 : remainingSeconds));
}

void TEraseForm::EraseDone(bool withError) {
  // Stopped first so that no further tick calls ShowProgress after the end is shown.
  jobs_.Ticker().Stop();
  Release();
  ui_.btnAbort->setVisible(false);
  if (withError) {
    Prompter().MessageBox(this, QStringLiteral("Erase process done with error."),
                          tr("Information"));
    ui_.btnCancel->setEnabled(true);
  } else {
    // On success the bar and label are forced to 100%, and the elapsed time comes from the job
    // dialog's counter that the ticks advanced.
    ui_.pbprogress->setMaximum(100);
    ui_.pbprogress->setValue(100);
    ui_.labProgress->setText(QStringLiteral("100%"));
    ui_.LabElapse->setText(JobTimeText(jobs_.Job().ElapsedSeconds));
    ui_.LabRemain->setText(JobTimeText(0));
    Prompter().MessageBox(this, QStringLiteral("Erase process done."), tr("Information"));
    SetCaption(*ui_.btnCancel, tr("&Finish"));
    ui_.btnCancel->setEnabled(true);
  }
}

}  // namespace melvaro
