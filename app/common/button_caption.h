// A button's caption and the name a screen reader speaks for it, set together: the
// caption without its mnemonic marks ("&&" stands for one "&").
#pragma once

#include <QString>

class QAbstractButton;

namespace melvaro {

QString SpokenCaption(const QString& caption);
void SetCaption(QAbstractButton& button, const QString& caption);

}  // namespace melvaro
