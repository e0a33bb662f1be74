// A colour swatch of the options dialog: a flat button filled with its colour, which
// opens the colour dialog when pressed (as the "Select color" button beside it does).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <cstdint>

namespace melvaro {

class TColorSwatch final : public QAbstractButton {
  Q_OBJECT

 public:
  TColorSwatch(const QString& objectName, const QString& name, QWidget* parent = nullptr);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  QSize sizeHint() const override { return {64, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_ = Qt::white;
};

// Option.ini keeps colours as integers in 0x00BBGGRR order.
QColor ColorFromBgr(int64_t value);
int64_t BgrFromColor(const QColor& color);

}  // namespace melvaro
