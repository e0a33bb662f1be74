// TBurningForm: the coloured log, its header, and Save, Print and Clear.
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "jobs/burning_form.h"
#include "platform/atomic_file.h"
#include "platform/contrast.h"
#include "platform/prompter.h"

namespace melvaro {

void TBurningForm::AddLogLine(const QString& text, const QColor& colour) {
  QTextEdit* memo = ui_.memo1;
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(ShownLogColour(colour));
  if (!logLines_.isEmpty()) cursor.insertBlock();
  cursor.setBlockCharFormat(format);
  cursor.insertText(text, format);
  logLines_.append({text, colour});
  QScrollBar* bar = memo->verticalScrollBar();
  bar->setValue(bar->value() + bar->singleStep());
}

void TBurningForm::AddTimedLine(const QString& text, const QColor& colour) {
  AddLogLine(TimedLogLine(Now(), text), colour);
}

void TBurningForm::ReplaceLastLogLine(const QString& text, const QColor& colour) {
  if (logLines_.isEmpty()) return AddLogLine(text, colour);
  QTextCursor cursor(ui_.memo1->document()->lastBlock());
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(ShownLogColour(colour));
  cursor.insertText(text, format);
  logLines_.last() = {text, colour};
}

QColor TBurningForm::ShownLogColour(const QColor& colour) const {
  ui_.memo1->ensurePolished();
  return ReadableOn(colour, ui_.memo1->palette().color(QPalette::Base));
}

void TBurningForm::RecolourLog() {
  QTextDocument* document = ui_.memo1->document();
  for (qsizetype n = 0; n < logLines_.size(); ++n) {
    const QTextBlock block = document->findBlockByNumber(static_cast<int>(n));
    if (!block.isValid()) break;
    QTextCharFormat format;
    format.setForeground(ShownLogColour(logLines_[n].second));
    QTextCursor cursor(block);
    cursor.setBlockCharFormat(format);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
}

bool TBurningForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.memo1 && event->type() == QEvent::PaletteChange) RecolourLog();
  return QDialog::eventFilter(watched, event);
}

void TBurningForm::ClearLog() {
  ui_.memo1->clear();
  logLines_.clear();
}

bool TBurningForm::SaveLog(const QString& path, QString* error) const {
  const bool plain = QFileInfo(path).suffix().toLower() == QLatin1String("txt");
  const QByteArray content = plain ? LogText(logLines_) : LogRtf(logLines_);
  std::string reason;
  if (WriteFileAtomically(path.toStdString(), content.toStdString(), true, &reason)) return true;
  if (error) *error = QString::fromStdString(reason);
  return false;
}

void TBurningForm::SaveLogCommand() {
  const QString rtf = QStringLiteral("Rich Text File (*.rtf)");
  const QString txt = QStringLiteral("TXT File (*.txt)");
  QString name =
      Prompter().SaveFileName(this, tr("Save Log"), QString(), rtf + QStringLiteral(";;") + txt);
  if (name.isEmpty()) return;
  // A name without an extension takes ".rtf", the first file type's.
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".rtf");
  QString error;
  if (!SaveLog(name, &error))
    Prompter().MessageBox(this, error, tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
}

void TBurningForm::PrintLog() {
  QPrinter printer;
  printer.setDocName(QString());
  const bool chosen = ChoosePrinter ? ChoosePrinter(printer) : [&] {
    QPageSetupDialog setup(&printer, this);
    if (setup.exec() != QDialog::Accepted) return false;
    QPrintDialog print(&printer, this);
    return print.exec() == QDialog::Accepted;
  }();
  if (!chosen) return;
  printer.setDocName(QString());
  ui_.memo1->document()->print(&printer);
}

}  // namespace melvaro
