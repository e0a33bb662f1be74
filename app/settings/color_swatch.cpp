/*
 * Paints the options dialog's colour swatches and converts colours to and from the integers
 * Option.ini stores.
 */
#include "settings/color_swatch.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace melvaro {

TColorSwatch::TColorSwatch(const QString& objectName, const QString& name, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(objectName);
  setAccessibleName(name);
  setToolTip(name);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void TColorSwatch::SetColor(const QColor& color) {
  color_ = color;
  setAccessibleDescription(color.name());
  update();
}

void TColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The box is inset so its 1-pixel outline stays inside the widget; a focused swatch gets a
  // 2-pixel highlight one pixel further in.
  const QRect box = rect().adjusted(1, 1, -2, -2);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(color_);
  painter.drawRect(box);
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(1, 1, -1, -1));
  }
}

// For example 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. Bits above the low 24 are
// dropped.
QColor ColorFromBgr(int64_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// This is the inverse: red goes in the low byte and blue in the third, so the result always lies
// in 0..0xFFFFFF.
int64_t BgrFromColor(const QColor& color) {
  return static_cast<int64_t>(color.red()) | (static_cast<int64_t>(color.green()) << 8) |
         (static_cast<int64_t>(color.blue()) << 16);
}

}  // namespace melvaro
