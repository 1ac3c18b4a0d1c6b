/*
 * Lays a caption over a bar and fills both from one SyncProgressView, narrowing its 64-bit counts
 * to the bar's int range.
 */
#include "ui/SyncProgressBlock.h"

#include <algorithm>
#include <limits>

#include "ui/style_names.h"

namespace tarnel {

namespace {

// Negative counts become 0 and oversized ones stop at the int limit instead of wrapping.
int bar_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SyncProgressBlock::SyncProgressBlock(QWidget* parent) : QWidget(parent) {
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(3);
  text_.setObjectName(style_names::SYNC_PROGRESS_LABEL);
  text_.setTextFormat(Qt::PlainText);
  text_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  bar_.setObjectName(style_names::SYNC_PROGRESS_BAR);
  bar_.setTextVisible(false);
  bar_.setOrientation(Qt::Horizontal);
  bar_.setRange(0, 1);
  bar_.setValue(0);
  layout_.addWidget(&text_);
  layout_.addWidget(&bar_);
}

void SyncProgressBlock::show_view(const SyncProgressView& view) {
  // A 0..0 range would turn the bar into Qt's busy indicator, so 0 of 0 shows as 0 of 1.
  const int maximum = std::max(1, bar_int(view.bar_maximum));
  bar_.setRange(0, maximum);
  bar_.setValue(std::min(maximum, bar_int(view.bar_value)));
  text_.setText(QString::fromStdString(view.text));
}

}  // namespace tarnel
