/*
 * Strips the mnemonic marks from a caption to form the accessible name, and sets the text and that
 * name on a button together.
 */
#include "common/button_caption.h"

#include <QAbstractButton>

namespace melvaro {

QString SpokenCaption(const QString& caption) {
  QString spoken;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      // "A && B" keeps one "&"; a lone "&" or a trailing one is dropped.
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) spoken += caption[++i];
      continue;
    }
    spoken += caption[i];
  }
  return spoken;
}

void SetCaption(QAbstractButton& button, const QString& caption) {
  button.setText(caption);
  button.setAccessibleName(SpokenCaption(caption));
}

}  // namespace melvaro
