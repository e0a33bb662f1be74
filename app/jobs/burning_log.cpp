// TBurningForm: the coloured log, its header, Save, Print and Clear, and the window of the
// drive's reports (Details).
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "jobs/burning_form.h"
#include "platform/atomic_file.h"
#include "platform/contrast.h"
#include "platform/prompter.h"

namespace melvaro {

// Appends `text` as a new block at the end of memo1 in the colour that reads on the log's
// background, and records it in logLines_ with the colour asked for, so saving and recolouring can
// start again from that colour.
void TBurningForm::AddLogLine(const QString& text, const QColor& colour) {
  QTextEdit* memo = ui_.memo1;
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(ShownLogColour(colour));
  // A block is inserted only when a line already exists: after ClearLog the document still holds
  // one empty block, which the first line fills. This keeps block n paired with logLines_[n],
  // which RecolourLog relies on.
  if (!logLines_.isEmpty()) cursor.insertBlock();
  cursor.setBlockCharFormat(format);
  cursor.insertText(text, format);
  logLines_.append({text, colour});
  QScrollBar* bar = memo->verticalScrollBar();
  // Moves the view down by one scroll step for each line written.
  bar->setValue(bar->value() + bar->singleStep());
}

void TBurningForm::AddTimedLine(const QString& text, const QColor& colour) {
  // Now is called without a check, so the hook must be set before any timed line is written.
  AddLogLine(TimedLogLine(Now(), text), colour);
}

// For input "a.mp3" at 42 this writes the timed text " Decoding a.mp3 - 42.0%", since the int is
// shown with one decimal. Repeated calls rewrite one line instead of adding new ones.
void TBurningForm::ShowDecodeProgress(const QString& input, int percent) {
  const QString progress =
      TimedLogLine(Now ? Now() : QTime::currentTime(),
                   QStringLiteral(" Decoding ") + input + QStringLiteral(" - ") +
                       QString::number(static_cast<double>(percent), 'f', 1) + QLatin1Char('%'));
  // Any last line holding a '%' is taken as the progress line and is replaced, keeping its colour.
  // Otherwise a new blue line is started.
  if (!logLines_.isEmpty() && logLines_.last().first.contains(QLatin1Char('%')))
    ReplaceLastLogLine(progress, logLines_.last().second);
  else
    AddLogLine(progress, log_colour::Blue);
}

// Selects the whole last block and overwrites its text, then updates logLines_.last(), so the
// document and the list stay in step.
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
  // Polishing first makes the palette reflect the applied style before its Base colour is read.
  ui_.memo1->ensurePolished();
  return ReadableOn(colour, ui_.memo1->palette().color(QPalette::Base));
}

// Walks logLines_ and the document's blocks together by index and stops at the first missing
// block. The block format covers text typed at the block; the merge recolours the characters
// already in it.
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
  // A palette change on memo1 (a new skin) recolours every line. The event is always passed on to
  // the base filter.
  if (watched == ui_.memo1 && event->type() == QEvent::PaletteChange) RecolourLog();
  return QDialog::eventFilter(watched, event);
}

void TBurningForm::ClearLog() {
  ui_.memo1->clear();
  // Both are cleared together, so the block and line pairing starts fresh.
  logLines_.clear();
}

// The suffix is compared lower-cased: "LOG.TXT" is saved as plain text, while "log.rtf" or "log"
// is saved as rich text. The drive's report lines are joined to the log lines through AppendedTo
// before writing.
bool TBurningForm::SaveLog(const QString& path, QString* error) const {
  const bool plain = QFileInfo(path).suffix().toLower() == QLatin1String("txt");
  const QList<TLogLine> lines = debugLines_->AppendedTo(logLines_);
  const QByteArray content = plain ? LogText(lines) : LogRtf(lines);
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

// Needs details_ already built (ShowDetails builds it) and finds its text box by object name.
// Unchanged text is left alone so the user's scroll position stays. New text scrolls to the
// bottom, where the latest report is.
void TBurningForm::RefreshDetails() {
  auto* text = details_->findChild<QPlainTextEdit*>(QStringLiteral("memoDetails"));
  const QStringList lines = debugLines_->Texts();
  const QString shown = lines.isEmpty() ? tr("The drive has reported nothing in this job.")
                                        : lines.join(QLatin1Char('\n'));
  if (text->toPlainText() == shown) return;
  text->setPlainText(shown);
  text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
}

void TBurningForm::ShowDetails() {
  // The window is built once and parented to the dialog. Close only hides it, so later calls reuse
  // it and refresh its text.
  if (!details_) {
    details_ = new QDialog(this);
    details_->setObjectName(QStringLiteral("TDetailsForm"));
    details_->setWindowTitle(tr("Details"));
    details_->setAccessibleName(tr("Details"));
    details_->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("memoDetails"));
    text->setAccessibleName(tr("The drive's reports"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* close = new QPushButton(tr("&Close"));
    close->setObjectName(QStringLiteral("btnCloseDetails"));
    close->setAccessibleName(tr("Close"));
    connect(close, &QPushButton::clicked, details_, &QDialog::hide);
    auto* layout = new QVBoxLayout(details_);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    details_->resize(720, 360);
  }
  RefreshDetails();
  details_->show();
  details_->raise();
}

void TBurningForm::PrintLog() {
  QPrinter printer;
  printer.setDocName(QString());
  // A set ChoosePrinter hook replaces both dialogs. By default the page set-up runs first, then
  // the print dialog, and cancelling either one stops the print.
  const bool chosen = ChoosePrinter ? ChoosePrinter(printer) : [&] {
    QPageSetupDialog setup(&printer, this);
    if (setup.exec() != QDialog::Accepted) return false;
    QPrintDialog print(&printer, this);
    return print.exec() == QDialog::Accepted;
  }();
  if (!chosen) return;
  // The document name is cleared again once the dialogs have run.
  printer.setDocName(QString());
  ui_.memo1->document()->print(&printer);
}

}  // namespace melvaro
