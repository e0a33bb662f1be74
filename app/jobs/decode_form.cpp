/*
 * Drives one MP3-to-WAVE decode through a dialog that is kept hidden. The two text fields hold the
 * file paths, and Start hands them to the TMp3Decode job. The job's progress and line signals are
 * forwarded to a burning-form log, and its finished signal records the outcome and closes the
 * form. A single program-wide instance is registered through DecodeForm and SetDecodeForm.
 */
#include "jobs/decode_form.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "jobs/burning_form.h"

namespace melvaro {

namespace {
// Stays null until SetDecodeForm is called; the form itself never registers.
TDecodeForm* programDecodeForm = nullptr;
}

TDecodeForm* DecodeForm() {
  return programDecodeForm;
}
void SetDecodeForm(TDecodeForm* form) {
  programDecodeForm = form;
}

TDecodeForm::TDecodeForm(TBurningForm* log, TDispatcher* dispatcher, QWidget* parent)
    : QDialog(parent), log_(log), job_(dispatcher) {
  setObjectName(QStringLiteral("DecodeForm"));
  setWindowTitle(tr("Decode"));
  auto* layout = new QVBoxLayout(this);
  edtInput_ = new QLineEdit(this);
  edtInput_->setObjectName(QStringLiteral("edtInput"));
  edtOutput_ = new QLineEdit(this);
  edtOutput_->setObjectName(QStringLiteral("edtOutput"));
  btnStart_ = new QPushButton(tr("Start"), this);
  btnStart_->setObjectName(QStringLiteral("btnStart"));
  gauge_ = new QProgressBar(this);  // never used
  gauge_->setObjectName(QStringLiteral("Gauge"));
  for (QWidget* w : {static_cast<QWidget*>(edtInput_), static_cast<QWidget*>(edtOutput_),
                     static_cast<QWidget*>(btnStart_), static_cast<QWidget*>(gauge_)})
    layout->addWidget(w);
  connect(btnStart_, &QPushButton::clicked, this, &TDecodeForm::Start);
  // Progress is labelled with the input field's text at the time of each report, not the text when
  // the decode started.
  connect(&job_, &TMp3Decode::Progress, this,
          [this](int percent) { Log().ShowDecodeProgress(edtInput_->text(), percent); });
  connect(&job_, &TMp3Decode::Line, this,
          [this](const QString& text, const QColor& colour) { Log().AddTimedLine(text, colour); });
  connect(&job_, &TMp3Decode::Finished, this, [this](bool succeeded) {
    // The outcome is stored before CloseForm, so code that waits for Closed() already sees the
    // right Succeeded().
    succeeded_ = succeeded;
    CloseForm();
  });
}

TDecodeForm::~TDecodeForm() = default;

TBurningForm& TDecodeForm::Log() {
  // The global burning form is used when no log was given; a null global form there would be
  // dereferenced.
  return log_ ? *log_ : *BurningForm();
}

void TDecodeForm::Decode(const QString& mp3, const QString& wav) {
  edtInput_->setText(mp3);
  edtOutput_->setText(wav);
  // The closed flag is cleared before starting, so that a caller waiting for Closed() waits on
  // this decode and not the previous one.
  closed_ = false;
  Start();
}

void TDecodeForm::Start() {
  // Reset on every start, so a decode that never finishes reads as failed.
  succeeded_ = false;
  job_.Start(edtInput_->text(), edtOutput_->text());
}

void TDecodeForm::CloseForm() {
  closed_ = true;
  // This also runs from the finished signal, after the decode has already ended.
  job_.Cancel();
  hide();
}

void TDecodeForm::closeEvent(QCloseEvent* event) {
  // A user closing the window is routed through CloseForm, so the running decode is ended and
  // Closed() turns true.
  CloseForm();
  event->accept();
}

}  // namespace melvaro
