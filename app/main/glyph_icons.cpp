#include "main/glyph_icons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include "main/artwork.h"

namespace melvaro {

namespace {

// The icon theme's symbolic glyph of `name` (THEME/scalable/CONTEXT/NAME-symbolic.svg in
// a folder of Qt's icon search path or an XDG data folder's icons/); empty when no theme
// in use has one.
QString SymbolicGlyphFile(const QString& name) {
  QStringList themes;
  for (const QString& theme :
       {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("Adwaita")})
    if (!theme.isEmpty() && !themes.contains(theme)) themes << theme;
  const QString file = name + QStringLiteral("-symbolic.svg");
  QStringList bases = QIcon::themeSearchPaths();
  bases << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                     QStandardPaths::LocateDirectory);
  for (const QString& base : bases) {
    for (const QString& theme : themes) {
      const QDir scalable(base + QLatin1Char('/') + theme + QStringLiteral("/scalable"));
      for (const QString& context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = scalable.filePath(context + QLatin1Char('/') + file);
        if (QFileInfo::exists(path)) return path;
      }
    }
  }
  return QString();
}

QPixmap Tinted(const QPixmap& picture, const QColor& colour) {
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QIcon GlyphIcon(const QString& themeName, QStyle::StandardPixmap fallback, const QColor& colour) {
  const QString glyph = SymbolicGlyphFile(themeName);
  QIcon source;
  if (glyph.isEmpty()) {
    source = QIcon::fromTheme(themeName);
    if (source.isNull()) source = QApplication::style()->standardIcon(fallback);
  }
  QIcon icon;
  // The sizes of menus and tool bars at one and two device pixels per pixel.
  for (const int side : {16, 22, 24, 32, 44, 48, 64}) {
    const QPixmap picture = glyph.isEmpty() ? source.pixmap(QSize(side, side))
                                            : RenderedIcon(glyph, QSize(side, side), 1.0);
    if (!picture.isNull()) icon.addPixmap(Tinted(picture, colour));
  }
  return icon;
}

}  // namespace melvaro
