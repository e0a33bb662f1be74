#include "jobs/decode_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "jobs/burning_form.h"
#include "platform/program_folder.h"

namespace melvaro {

namespace {
TDecodeForm* programDecodeForm = nullptr;
}

TDecodeForm* DecodeForm() {
  return programDecodeForm;
}
void SetDecodeForm(TDecodeForm* form) {
  programDecodeForm = form;
}

TDecodeForm::TDecodeForm(TBurningForm* log, TDispatcher* dispatcher, QWidget* parent)
    : QDialog(parent), log_(log), redirector_(std::make_unique<TRedirector>(dispatcher)) {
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
}

TDecodeForm::~TDecodeForm() = default;

TBurningForm& TDecodeForm::Log() {
  return log_ ? *log_ : *BurningForm();
}

QString TDecodeForm::EncoderProgram() {
  const QString own = QString::fromStdString(ProgramFolder()) + QStringLiteral("/lame");
  if (QFileInfo(own).isExecutable()) return own;
  return QStandardPaths::findExecutable(QStringLiteral("lame"));
}

void TDecodeForm::Decode(const QString& mp3, const QString& wav) {
  edtInput_->setText(mp3);
  edtOutput_->setText(wav);
  closed_ = false;
  Start();
}

void TDecodeForm::Start() {
  succeeded_ = false;
  EncoderPath = EncoderProgram();
  if (EncoderPath.isEmpty() || !QFileInfo(EncoderPath).isExecutable()) {
    CloseForm();
    return;
  }
  TRedirector& r = *redirector_;
  r.SetInititalPriority(1);
  r.SetDefaultErrorMode(true);
  r.OnData = [this](TRedirector*, const char* b, int n) { ParseOutput(b, n); };
  r.OnErrorData = r.OnData;
  r.OnTerminated = [this](TRedirector*) { Terminated(); };
  r.KillOnDestroy = true;
  // The encoder's full path is one word, whatever blanks its folder has.
  const std::string line = QuoteArgument(QFileInfo(EncoderPath).absoluteFilePath().toStdString()) +
                           " --decode " + QuoteArgument(edtInput_->text().toStdString()) + " " +
                           QuoteArgument(edtOutput_->text().toStdString());
  r.SetCommandLine(line);
  LastCommandLine = QString::fromStdString(line);
  DecodePercent = 0;
  CarriedText.clear();
  // A WAVE file of an earlier run must not pass for this decode's output.
  QFile::remove(edtOutput_->text());
  r.Execute();
}

void TDecodeForm::CloseForm() {
  closed_ = true;
  if (redirector_->Active()) redirector_->Terminate(0);
  hide();
}

void TDecodeForm::closeEvent(QCloseEvent* event) {
  CloseForm();
  event->accept();
}

void TDecodeForm::ParseOutput(const char* buffer, int size) {
  QString text = QString::fromLocal8Bit(buffer, size);
  // Every line break (CR, LF, CR LF, LF CR) becomes CR LF.
  QString normal;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      const QChar other = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      normal += QStringLiteral("\r\n");
    } else {
      normal += c;
    }
  }
  normal = CarriedText + normal;
  CarriedText.clear();
  const qsizetype last = normal.lastIndexOf(QStringLiteral("\r\n"));
  QString parsed;
  if (last < 0) {
    parsed = normal;
    CarriedText = normal;
  } else {
    parsed = normal.left(last);
    CarriedText = normal.mid(last + 2);
  }
  for (const QString& line : parsed.split(QStringLiteral("\r\n")))
    if (!line.trimmed().isEmpty()) ParseLine(line);
}

void TDecodeForm::ParseLine(const QString& line) {
  QString current, total;
  const qsizetype bracket = line.indexOf(QLatin1Char('['));
  if (bracket >= 0) {
    current = line.mid(6, bracket - 6).trimmed();
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    total = close > bracket ? line.mid(bracket + 1, close - bracket - 1).trimmed() : QString();
  } else {
    const qsizetype slash = line.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
      current = line.mid(6, slash - 6).trimmed();
      total = line.mid(slash + 1, 7).trimmed();
    }
  }
  bool ok = false;
  const qint64 c = current.toLongLong(&ok);
  const qint64 cur = ok ? c : 0;
  const qint64 t = total.toLongLong(&ok);
  const qint64 all = ok ? t : 0;
  if (all > 0) {
    const qint64 p = cur * 100 / all;
    if (p >= 1 && p <= 100) DecodePercent = static_cast<int>(p);
  }
  TBurningForm& log = Log();
  const QString progress = TimedLogLine(
      log.Now ? log.Now() : QTime::currentTime(),
      QStringLiteral(" Decoding ") + edtInput_->text() + QStringLiteral(" - ") +
          QString::number(static_cast<double>(DecodePercent), 'f', 1) + QLatin1Char('%'));
  const auto& lines = log.LogLines();
  if (!lines.isEmpty() && lines.last().first.contains(QLatin1Char('%')))
    log.ReplaceLastLogLine(progress, lines.last().second);
  else
    log.AddLogLine(progress, log_colour::Blue);
}

void TDecodeForm::Terminated() {
  TBurningForm& log = Log();
  const int status = redirector_->ExitCode();
  const QFileInfo wav(edtOutput_->text());
  // A failed encoder, or one that left no WAVE file, is a failed decode.
  if (status == 0 && wav.exists() && wav.size() > 44) {
    log.AddTimedLine(
        QStringLiteral(" Decode ") + edtInput_->text() + QStringLiteral(" successfully."),
        log_colour::Green);
    succeeded_ = true;
  } else {
    log.AddTimedLine(
        QStringLiteral(" Decode ") + edtInput_->text() +
            (status != 0 ? QStringLiteral(" failed: the encoder ended with status %1.").arg(status)
                         : QStringLiteral(" failed: the encoder wrote no WAV file.")),
        log_colour::Red);
    succeeded_ = false;
  }
  CloseForm();
}

}  // namespace melvaro
