// TDecodeForm: the never-shown window over one MP3 decode (TMp3Decode): its input and
// output fields name the files, Start runs the decode, and the decode's progress and end
// are written into the job dialog's log as one progress line and a closing line.
#pragma once

#include <QDialog>
#include <QString>

#include "jobs/mp3_decode_job.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace melvaro {

class TBurningForm;

class TDecodeForm final : public QDialog {
  Q_OBJECT

 public:
  // Writes into `log` (the program's job dialog when null). `dispatcher`: the
  // redirector's (the main-thread dispatcher when null).
  explicit TDecodeForm(TBurningForm* log = nullptr, TDispatcher* dispatcher = nullptr,
                       QWidget* parent = nullptr);
  ~TDecodeForm() override;

  QLineEdit* InputField() const { return edtInput_; }
  QLineEdit* OutputField() const { return edtOutput_; }
  TMp3Decode& Job() { return job_; }
  bool Closed() const { return closed_; }
  void SetClosed(bool value) { closed_ = value; }

  // The Start button: one decode of the input field's file to the output field's;
  // Closed() once it has ended.
  void Start();
  // One decode of `mp3` to `wav` (the fields set, then Start).
  void Decode(const QString& mp3, const QString& wav);
  // Whether the last decode wrote its WAVE file.
  bool Succeeded() const { return succeeded_; }
  // Sets the closed flag; a running decode is ended.
  void CloseForm();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TBurningForm& Log();

  TBurningForm* log_;
  QLineEdit* edtInput_;
  QLineEdit* edtOutput_;
  QPushButton* btnStart_;
  QProgressBar* gauge_;
  TMp3Decode job_;
  bool closed_ = false;
  bool succeeded_ = false;
};

// The program's decode window (null until created).
TDecodeForm* DecodeForm();
void SetDecodeForm(TDecodeForm* form);

}  // namespace melvaro
