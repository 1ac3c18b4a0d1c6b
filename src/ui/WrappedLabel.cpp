/*
 * Measures plain text wrapped at the label's maximum width and reports the resulting width and
 * height as both its preferred and minimum size.
 */
#include "ui/WrappedLabel.h"

#include <algorithm>

namespace tarnel {

WrappedLabel::WrappedLabel(const QString& text, int wrap_width, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setMaximumWidth(wrap_width);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize WrappedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int extra = margins.left() + margins.right() + 2 * margin();
  const int wrap = std::max(1, maximumWidth() - extra);
  const int flags = static_cast<int>(Qt::TextWordWrap) | static_cast<int>(alignment());
  // The height of 1 << 20 is just ample room, so only the width forces line breaks; the result is
  // as wide as the longest line.
  const QRect lines = fontMetrics().boundingRect(QRect(0, 0, wrap, 1 << 20), flags, text());
  const int width = std::min(maximumWidth(), lines.width() + extra);
  return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const { return sizeHint(); }

int WrappedLabel::heightForWidth(int width) const { return QLabel::heightForWidth(std::min(width, maximumWidth())); }

}  // namespace tarnel
