// Tool bar and menu pictures drawn in one colour: the icon theme's symbolic glyph of a
// name (else the theme's full-colour icon, else the style's picture) as a silhouette in
// `colour`, so that a skin's text colour makes its pictures read on its background.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStyle>

namespace melvaro {

QIcon GlyphIcon(const QString& themeName, QStyle::StandardPixmap fallback, const QColor& colour);

}  // namespace melvaro
