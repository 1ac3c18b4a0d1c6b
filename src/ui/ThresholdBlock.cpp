#include "ui/ThresholdBlock.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

#include "ui/style_names.h"

namespace tarnel {

namespace {

constexpr int kBoxWidth = 84;
constexpr int kInnerMargin = 6;
constexpr int kBorder = 1;
// Room for the value inside the box's border and margins.
constexpr int kValueWidth = kBoxWidth - 2 * (kInnerMargin + kBorder);
constexpr int kSmallestPoints = 8;

}  // namespace

ThresholdBlock::ThresholdBlock(const QString& title, const char* value_style, QWidget* parent)
    : QWidget(parent), title_(title), value_(QStringLiteral("\u2014")) {
  outer_.setContentsMargins(4, 1, 0, 1);
  outer_.addWidget(&box_);
  box_.setObjectName(style_names::THRESHOLD_BLOCK);
  box_.setFixedWidth(kBoxWidth);
  box_.setMinimumHeight(72);
  layout_.setContentsMargins(kInnerMargin, 5, kInnerMargin, 5);
  layout_.setSpacing(0);
  title_.setObjectName(style_names::BLOCK_TITLE);
  value_.setObjectName(value_style);
  value_.setTextFormat(Qt::PlainText);
  layout_.addWidget(&title_);
  layout_.addSpacing(3);
  layout_.addWidget(&value_);
  layout_.addStretch(1);
}

void ThresholdBlock::set_value(const QString& text) {
  value_.setText(text);
  fit_value();
}

void ThresholdBlock::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The style sheet reaches the value once the block is polished or restyled.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
    fit_value();
  }
}

void ThresholdBlock::fit_value() {
  if (fitting_) {
    return;
  }
  fitting_ = true;
  // Back to the style's size, then down a point at a time until the text fits.
  if (fitted_points_ != 0) {
    value_.setStyleSheet(QString());
    fitted_points_ = 0;
  }
  value_.ensurePolished();
  QFont font = value_.font();
  const int style_points = font.pointSize();
  int points = style_points;
  // The ink may reach past the advance (the last glyph's right bearing).
  const auto width = [this](const QFont& f) {
    const QFontMetrics metrics(f);
    return std::max(metrics.horizontalAdvance(value_.text()), metrics.boundingRect(value_.text()).width());
  };
  while (points > kSmallestPoints && width(font) > kValueWidth) {
    font.setPointSize(--points);
  }
  if (points != style_points) {
    value_.setStyleSheet(QStringLiteral("font-size: %1pt;").arg(points));
    fitted_points_ = points;
  }
  fitting_ = false;
}

}  // namespace tarnel
