/*
 * Shows the program's message boxes, file and folder pickers, text input and colour dialogs
 * through one replaceable TPrompter. Prompter() returns whichever prompter SetPrompter last
 * installed, or else a function-local TQtPrompter that opens the real Qt dialogs. SetPrompter
 * returns the prompter it displaced, so a caller can put it back afterwards. TQtPrompter turns a
 * message box closed without a button into an escape answer taken from the offered buttons, and
 * turns cancelled text or colour dialogs into nullopt. QtFileFilter converts a
 * "description|patterns|..." filter into the ";;"-separated form the Qt file dialogs take.
 */
#include "platform/prompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace melvaro {
namespace {

class TQtPrompter final : public TPrompter {
 public:
  TButton MessageBox(QWidget* parent, const QString& text, const QString& caption, TButtons buttons,
                     TIcon icon) override {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // A warning that asks Yes or No offers the safe answer first: Enter does not spend a
    // disc or lose its data.
    if (icon == QMessageBox::Warning && buttons.testFlag(QMessageBox::No))
      box.setDefaultButton(QMessageBox::No);
    // exec gives the clicked standard button. When it reports NoButton, the answer falls to
    // EscapeButton, so callers comparing against the buttons they offered see a cancelling choice
    // among them instead of NoButton.
    const auto chosen = static_cast<TButton>(box.exec());
    if (chosen != QMessageBox::NoButton) return chosen;
    return EscapeButton(buttons);
  }
  QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
  }
  QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
  }
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
  }
  QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
  }
  std::optional<QString> InputText(QWidget* parent, const QString& caption, const QString& label,
                                   const QString& text) override {
    bool ok = false;
    QString answer = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
    // Cancelling gives nullopt, so a text the user accepted empty can still be told apart from a
    // cancel.
    if (!ok) return std::nullopt;
    return answer;
  }
  std::optional<QColor> Color(QWidget* parent, const QString& caption,
                              const QColor& initial) override {
    const QColor chosen = QColorDialog::getColor(initial, parent, caption);
    // getColor returns an invalid colour when the dialog is cancelled, and that becomes nullopt
    // here.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  }

 private:
  // Picks the first offered button of Cancel, No, Abort, Close and Ok, in that order. For example
  // Yes|No gives No and Ok alone gives Ok; with none of them offered the result is NoButton.
  static TButton EscapeButton(TButtons buttons) {
    for (TButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close,
                      QMessageBox::Ok}) {
      if (buttons.testFlag(b)) return b;
    }
    return QMessageBox::NoButton;
  }
};

TQtPrompter& QtPrompter() {
  static TQtPrompter prompter;
  return prompter;
}

// The prompter put in by SetPrompter; null selects the Qt dialogs. Nothing here deletes it.
TPrompter* installed = nullptr;

}  // namespace

TPrompter& Prompter() {
  return installed ? *installed : QtPrompter();
}

TPrompter* SetPrompter(TPrompter* prompter) {
  TPrompter* previous = installed;
  installed = prompter;
  return previous;
}

// A string without '|' passes through unchanged. For example "Skin files (*.mskn)|*.mskn" splits
// into a description and a pattern, and since the description already holds '(' it is kept as
// written: "Skin files (*.mskn)".
QString QtFileFilter(const QString& pipeFilter) {
  if (!pipeFilter.contains(QLatin1Char('|'))) return pipeFilter;
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are read in pairs: an even index is a description and the next odd index holds its
  // ';'-separated patterns, trimmed with empty ones dropped. A trailing description with no
  // pattern part gets an empty list.
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    if (i + 1 < parts.size()) {
      for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!p.trimmed().isEmpty()) patterns << p.trimmed();
      }
    }
    const QString joined = patterns.join(QLatin1Char(' '));
    // An empty description gives only the bracketed patterns, so "|*.wav;*.mid" yields "(*.wav
    // *.mid)". A description with no patterns, or one already holding '(', is kept as written; any
    // other description gets its patterns appended in brackets.
    if (description.isEmpty()) {
      filters << QStringLiteral("(%1)").arg(joined);
    } else if (patterns.isEmpty() || description.contains(QLatin1Char('('))) {
      filters << description;
    } else {
      filters << QStringLiteral("%1 (%2)").arg(description, joined);
    }
  }
  // Filters are joined with ";;", the separator Qt's file dialogs expect between entries.
  return filters.join(QStringLiteral(";;"));
}

}  // namespace melvaro
