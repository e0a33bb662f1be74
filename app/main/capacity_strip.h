// The strip along the bottom of the main window: a ruler picture (minutes for an Audio
// CD, megabytes for an MP3 disc) and, over it, the capacity bar whose width shows the
// list's total and whose hint gives it in text. The scale is laid out for 969 pixels and
// drawn stretched or squeezed to the strip's width, so that the window can be narrow.
#pragma once

#include <QWidget>

#include "common/burning_rows.h"

namespace melvaro {

// A scale of 969 x 25 pixels, drawn across the ruler's width: its marks at their places
// times width / 969, and as many labels as fit without touching.
class TRuler : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 969;
  static constexpr int kHeight = 25;

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return {0, kHeight}; }

 protected:
  struct TMark {
    double x;
    QColor color;
    QColor second;  // a second colour alternating with the first; invalid for one colour
  };
  explicit TRuler(QWidget* parent) : QWidget(parent) {}
  // The place of a point of the 969-pixel scale on the ruler.
  double Scaled(double x) const { return x * width() / kWidth; }
  void PaintBackground(QPainter& painter);
  void PaintTick(QPainter& painter, double x, bool longTick);
  void PaintLabel(QPainter& painter, double x, const QString& text);
  void PaintMark(QPainter& painter, const TMark& mark);

 private:
  double labelsEnd_ = -1;  // the right edge of the last label drawn in this paint
};

// ImgLength: 9.8 pixels per minute; short ticks every 5 minutes, long ticks labelled
// 0min to 90min every 10; dashed marks at 74 minutes (blue) and 80 minutes (red).
class TLengthRuler final : public TRuler {
  Q_OBJECT

 public:
  static constexpr double kPixelsPerMinute = 9.8;
  explicit TLengthRuler(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// ImgSize: 94.7 pixels per 500 MB; short ticks every 125 MB, labels every 250 MB up to
// 5000MB (the multiples of 500 with the unit); dashed marks at 650 MB (blue), 700 MB
// (green) and 4 482 MB (yellow and red, a 4.7 GB DVD). On the Blu-ray scale 969 pixels
// are 52 500 MB: short ticks every 2 500 MB, labels every 5 000 MB (the multiples of
// 10 000 with the unit), marks at 4 482 MB (a DVD), 23 866 MB (blue, a 25 GB BD) and
// 47 732 MB (red, a 50 GB BD).
class TSizeRuler final : public TRuler {
  Q_OBJECT

 public:
  static constexpr double kPixelsPerMegabyte = 94.7 / 500;
  static constexpr double kBluRayPixelsPerMegabyte = 969.0 / 52500;
  explicit TSizeRuler(QWidget* parent = nullptr);
  void SetScale(TSizeScale scale);
  TSizeScale Scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintBluRay(QPainter& painter);
  TSizeScale scale_ = TSizeScale::Dvd;
};

// ProgressBar1: a thin bar at 100 %, 10 pixels high; its width is set from the total.
class TCapacityBar final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 10;
  explicit TCapacityBar(QWidget* parent = nullptr);
  // Width in pixels of the 969-pixel scale (0 hides nothing: the bar is simply empty)
  // and hint; the bar is as wide as that part of its parent's width.
  void SetTotal(int width, const QString& hint);
  // Takes the width that fits the parent's width again.
  void FitParent();
  int BarWidth() const { return scaleWidth_; }
  QString Hint() const { return toolTip(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int scaleWidth_ = 0;
};

// pnlRuler: the rulers and the capacity bar over them, all as wide as the strip.
class TCapacityStrip final : public QWidget {
  Q_OBJECT

 public:
  explicit TCapacityStrip(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {TRuler::kWidth, TRuler::kHeight}; }
  QSize minimumSizeHint() const override { return {0, TRuler::kHeight}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace melvaro
