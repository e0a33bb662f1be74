// TDecodeForm: the never-shown window that decodes one MP3 file to a WAVE file with the
// encoder (lame --decode) through its TRedirector, turning the encoder's progress lines
// into one progress line of the job dialog's log.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "jobs/redirector.h"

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
  TRedirector& Redirector() { return *redirector_; }
  bool Closed() const { return closed_; }
  void SetClosed(bool value) { closed_ = value; }

  // The Start button: one decode of the input field's file to the output field's.
  // The encoder: EncoderProgram() below. A missing encoder ends at once, failed.
  void Start();
  // One decode of `mp3` to `wav` (the fields set, then Start); Closed() once it ended.
  void Decode(const QString& mp3, const QString& wav);
  // Whether the last decode wrote its WAVE file.
  bool Succeeded() const { return succeeded_; }
  // Sets the closed flag; a running child is terminated.
  void CloseForm();
  // One chunk of the encoder's output (standard output and error alike).
  void ParseOutput(const char* buffer, int size);

  QString EncoderPath;
  int DecodePercent = 0;
  QString CarriedText;
  // The command line of the last Start.
  QString LastCommandLine;

  // The encoder: the program folder's lame when it is there, else lame on PATH ("" when
  // neither exists).
  static QString EncoderProgram();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TBurningForm& Log();
  void ParseLine(const QString& line);
  void Terminated();

  TBurningForm* log_;
  QLineEdit* edtInput_;
  QLineEdit* edtOutput_;
  QPushButton* btnStart_;
  QProgressBar* gauge_;
  std::unique_ptr<TRedirector> redirector_;
  bool closed_ = false;
  bool succeeded_ = false;
};

// The program's decode window (null until created).
TDecodeForm* DecodeForm();
void SetDecodeForm(TDecodeForm* form);

}  // namespace melvaro
