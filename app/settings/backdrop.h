// TBackdrop: the window whose background the options set (the start screen implements
// it), and which owns the options' messages while the dialog is hidden.
#pragma once

class QColor;
class QString;
class QWidget;

namespace melvaro {

class TBackdrop {
 public:
  virtual ~TBackdrop() = default;
  virtual QWidget* BackdropWindow() = 0;
  virtual void SetBackgroundColor(const QColor& color) = 0;
  virtual void SetBackgroundGradient(const QColor& top, const QColor& bottom) = 0;
  // False when the picture cannot be loaded.
  virtual bool SetBackgroundImage(const QString& fileName) = 0;
};

}  // namespace melvaro
