#include "ui/ThresholdBlock.h"

#include "ui/style_names.h"

namespace tarnel {

ThresholdBlock::ThresholdBlock(const QString& title, const char* value_style, QWidget* parent)
    : QWidget(parent), title_(title), value_(QStringLiteral("\u2014")) {
  outer_.setContentsMargins(4, 1, 0, 1);
  outer_.addWidget(&box_);
  box_.setObjectName(style_names::THRESHOLD_BLOCK);
  box_.setFixedWidth(84);
  box_.setMinimumHeight(72);
  layout_.setContentsMargins(6, 5, 6, 5);
  layout_.setSpacing(0);
  title_.setObjectName(style_names::BLOCK_TITLE);
  value_.setObjectName(value_style);
  value_.setTextFormat(Qt::PlainText);
  layout_.addWidget(&title_);
  layout_.addSpacing(3);
  layout_.addWidget(&value_);
  layout_.addStretch(1);
}

}  // namespace tarnel
