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
#include "platform/prompter.h"

namespace melvaro {

void TBurningForm::AddLogLine(const QString& text, const QColor& colour) {
  QTextEdit* memo = ui_.memo1;
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(colour);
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
  format.setForeground(colour);
  cursor.insertText(text, format);
  logLines_.last() = {text, colour};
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
