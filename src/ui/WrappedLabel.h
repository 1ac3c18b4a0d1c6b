#pragma once
// A plain-text label that wraps its words at a fixed width and is as wide as
// its longest line. QLabel guesses a "balanced" narrower width for short
// texts and layouts ask its height for their cell's width; this label sizes
// itself from the wrap width alone, so width and height always agree.

#include <QLabel>
#include <QString>

namespace tarnel {

class WrappedLabel : public QLabel {
  Q_OBJECT

 public:
  WrappedLabel(const QString& text, int wrap_width, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
};

}  // namespace tarnel
