/*
 * Paints the minutes and megabytes rulers and the capacity bar over them, and keeps them all at
 * the strip's width. Each ruler's paintEvent calls PaintBackground first, which resets the label
 * overlap state. It then calls PaintTick, PaintLabel and PaintMark with places on the 969-pixel
 * scale, which Scaled maps to the ruler's real width. TCapacityBar keeps its width on that same
 * scale, and FitParent stretches it by the strip's width. TCapacityStrip's resizeEvent resizes
 * each ruler child and refits each bar child.
 */
#include "main/capacity_strip.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace melvaro {

namespace {

// Ticks hang from the top edge, under the capacity bar; labels sit below them.
constexpr double kLongTick = 9;
constexpr double kShortTick = 5;

}  // namespace

void TRuler::PaintBackground(QPainter& painter) {
  QLinearGradient fill(0, 0, 0, kHeight);
  fill.setColorAt(0, QColor(0xF7, 0xF8, 0xFA));
  fill.setColorAt(1, QColor(0xE3, 0xE6, 0xEB));
  painter.fillRect(QRectF(0, 0, width(), kHeight), fill);
  // The capacity bar's track: the band it fills, across the whole scale, so that the
  // bar reads against the room left on the disc.
  const double band = TCapacityBar::kHeight;
  painter.fillRect(QRectF(0, 0, width(), band), QColor(0xFF, 0xFF, 0xFF));
  painter.setPen(QColor(0xB8, 0xBE, 0xC7));
  painter.drawRect(QRectF(0.5, 0.5, width() - 1, band - 1));
  // Resetting here lets the first label of each paint skip the overlap test, so the background
  // must be painted before any label.
  labelsEnd_ = -1;
}

void TRuler::PaintTick(QPainter& painter, double x, bool longTick) {
  painter.setPen(QPen(QColor(0x50, 0x58, 0x63), 1));
  // Flooring and adding 0.5 puts the 1-pixel line on one pixel column instead of blending it
  // across two.
  const double px = std::floor(Scaled(x)) + 0.5;
  painter.drawLine(QPointF(px, 0), QPointF(px, longTick ? kLongTick : kShortTick));
}

void TRuler::PaintLabel(QPainter& painter, double x, const QString& text) {
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(QColor(0x30, 0x36, 0x3F));
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text);
  // The first label starts at the edge; the others are centred on their tick. A label
  // that would touch the one before it is left out.
  double left = Scaled(x) - w / 2;
  // Keeps a one-pixel margin on both sides; the upper bound falls back to 1 when the text is wider
  // than the ruler. For example, the "0min" label at x 0 with a width of 24 would start at -12 and
  // is moved to 1.
  left = std::clamp(left, 1.0, std::max(1.0, width() - w - 1));
  // A label is dropped when it would start less than 4 pixels after the right edge of the last
  // label drawn. Dropped labels leave labelsEnd_ as it is, so the next label is tested against the
  // last one actually drawn.
  if (labelsEnd_ >= 0 && left < labelsEnd_ + 4) return;
  painter.drawText(QPointF(left, kHeight - 3), text);
  labelsEnd_ = left + w;
}

void TRuler::PaintMark(QPainter& painter, const TMark& mark) {
  const double px = std::floor(Scaled(mark.x)) + 0.5;
  QPen pen(mark.color, 1, Qt::CustomDashLine);
  pen.setDashPattern({3, 3});
  painter.setPen(pen);
  painter.drawLine(QPointF(px, 0), QPointF(px, kHeight));
  // A two-colour mark draws the same line twice, and the second pass is offset by 3. That fills
  // the first pass's gaps, so the colours alternate every 3 pixels.
  if (mark.second.isValid()) {
    pen.setColor(mark.second);
    pen.setDashOffset(3);
    painter.setPen(pen);
    painter.drawLine(QPointF(px, 0), QPointF(px, kHeight));
  }
}

TLengthRuler::TLengthRuler(QWidget* parent) : TRuler(parent) {
  setObjectName(QStringLiteral("ImgLength"));
  setAccessibleName(tr("Minutes scale"));
  setFixedHeight(kHeight);
}

void TLengthRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
  // At 9.8 pixels per minute, 90 minutes end at 882 of the 969 pixels; only multiples of 10 get
  // long ticks.
  for (int minute = 0; minute <= 90; minute += 5)
    PaintTick(painter, minute * kPixelsPerMinute, minute % 10 == 0);
  for (int minute = 0; minute <= 90; minute += 10)
    PaintLabel(painter, minute * kPixelsPerMinute, QStringLiteral("%1min").arg(minute));
  PaintMark(painter, {74 * kPixelsPerMinute, QColor(0x1F, 0x5F, 0xD8), QColor()});
  PaintMark(painter, {80 * kPixelsPerMinute, QColor(0xD3, 0x2F, 0x2F), QColor()});
}

TSizeRuler::TSizeRuler(QWidget* parent) : TRuler(parent) {
  setObjectName(QStringLiteral("ImgSize"));
  setAccessibleName(tr("Megabytes scale"));
  setFixedHeight(kHeight);
}

void TSizeRuler::SetScale(TSizeScale scale) {
  if (scale == scale_) return;
  scale_ = scale;
  setAccessibleDescription(scale == TSizeScale::BluRay ? tr("Blu-ray disc sizes")
                                                       : tr("CD and DVD sizes"));
  update();
}

void TSizeRuler::PaintBluRay(QPainter& painter) {
  constexpr double k = kBluRayPixelsPerMegabyte;
  // Ticks run to 52 500 MB, which is exactly the right end (52500 × 969 / 52500 = 969), while
  // labels stop at 50 000.
  for (int mb = 0; mb <= 52500; mb += 2500) PaintTick(painter, mb * k, mb % 5000 == 0);
  for (int mb = 0; mb <= 50000; mb += 5000) {
    const QString text = mb % 10000 == 0 ? QStringLiteral("%1MB").arg(mb) : QString::number(mb);
    PaintLabel(painter, mb * k, text);
  }
  PaintMark(painter, {4482 * k, QColor(0xE8, 0xC2, 0x1A), QColor(0xD3, 0x2F, 0x2F)});
  PaintMark(painter, {23866 * k, QColor(0x1F, 0x5F, 0xD8), QColor()});
  PaintMark(painter, {47732 * k, QColor(0xD3, 0x2F, 0x2F), QColor()});
}

void TSizeRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
  // The Blu-ray scale shares only the background; its ticks, labels and marks replace all of the
  // DVD ones below.
  if (scale_ == TSizeScale::BluRay) return PaintBluRay(painter);
  // 5000 MB × 94.7 / 500 ends at pixel 947 of the 969-pixel scale.
  for (int mb = 0; mb <= 5000; mb += 125)
    PaintTick(painter, mb * kPixelsPerMegabyte, mb % 250 == 0);
  for (int mb = 0; mb <= 5000; mb += 250) {
    const QString text = mb % 500 == 0 ? QStringLiteral("%1MB").arg(mb) : QString::number(mb);
    PaintLabel(painter, mb * kPixelsPerMegabyte, text);
  }
  PaintMark(painter, {650 * kPixelsPerMegabyte, QColor(0x1F, 0x5F, 0xD8), QColor()});
  PaintMark(painter, {700 * kPixelsPerMegabyte, QColor(0x2E, 0x9D, 0x3A), QColor()});
  PaintMark(painter,
            {4482 * kPixelsPerMegabyte, QColor(0xE8, 0xC2, 0x1A), QColor(0xD3, 0x2F, 0x2F)});
}

TCapacityBar::TCapacityBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProgressBar1"));
  setAccessibleName(tr("Capacity"));
  setGeometry(0, 0, 0, kHeight);
}

void TCapacityBar::SetTotal(int width, const QString& hint) {
  // A widget is at most QWIDGETSIZE_MAX wide; wider totals fill the bar that far.
  scaleWidth_ = std::clamp(width, 0, QWIDGETSIZE_MAX);
  FitParent();
  setToolTip(hint);
  setAccessibleDescription(hint);
  update();
}

void TCapacityBar::FitParent() {
  const QWidget* strip = parentWidget();
  // Without a parent the factor is 1, which keeps the scale width. For example, on a 484-pixel
  // strip a total of 500 becomes 500 × 484 / 969 ≈ 249.7.
  const double scale = strip ? static_cast<double>(strip->width()) / TRuler::kWidth : 1.0;
  // Rounding up keeps any positive total at one pixel or more while the strip has any width; 249.7
  // becomes 250.
  const double shown = std::min<double>(std::ceil(scaleWidth_ * scale), QWIDGETSIZE_MAX);
  setGeometry(0, 0, static_cast<int>(shown), kHeight);
}

TCapacityStrip::TCapacityStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlRuler"));
  setFixedHeight(TRuler::kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TCapacityStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only children that are rulers or capacity bars are touched; a ruler takes the full width, and
  // a bar recomputes its own width.
  for (QObject* child : children()) {
    if (auto* ruler = qobject_cast<TRuler*>(child))
      ruler->setGeometry(0, 0, width(), TRuler::kHeight);
    if (auto* bar = qobject_cast<TCapacityBar*>(child)) bar->FitParent();
  }
}

void TCapacityBar::paintEvent(QPaintEvent*) {
  // An empty total paints nothing, not even the outline.
  if (width() <= 0) return;
  QPainter painter(this);
  QLinearGradient fill(0, 0, 0, kHeight);
  fill.setColorAt(0, QColor(0x4F, 0x9C, 0xF0, 200));
  fill.setColorAt(1, QColor(0x1F, 0x63, 0xC4, 200));
  painter.fillRect(rect(), fill);
  painter.setPen(QColor(0x17, 0x4E, 0x9E, 220));
  painter.drawRect(QRectF(0.5, 0.5, width() - 1, kHeight - 1));
}

}  // namespace melvaro
