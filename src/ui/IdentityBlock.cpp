/*
 * Lays out the top strip of the device card as one grid row: a flexible column with three wrapped
 * labels, then battery, last synchronisation and two threshold blocks. The constructor fills it
 * with texts for the case of no device. After that show_texts() replaces every value at once from
 * a DevicePanelTexts, so the block takes no decisions about the device itself. The health level is
 * kept as a property of its label and not in a field.
 */
#include "ui/IdentityBlock.h"

#include "ui/health_style.h"
#include "ui/palette.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

// Narrower than the 180 pixels reserved for column 0, so a label wrapped at this width fits even
// when the column is at its minimum.
constexpr int kWrapWidth = 175;
constexpr int kBlockHeight = 72;

const QString kDash = QStringLiteral("\u2014");

}  // namespace

IdentityBlock::IdentityBlock(QWidget* parent)
    : QWidget(parent),
      name_(QStringLiteral("Sin equipo"), kWrapWidth),
      type_(QStringLiteral("Pulsa el botón del registrador\npara vincularlo"), kWrapWidth),
      health_(QStringLiteral("Sin conexión"), kWrapWidth),
      battery_title_(QStringLiteral("Batería")),
      battery_(nullptr, palette::to_qcolor(palette::SURFACE)),
      sync_title_(QStringLiteral("Última sincro.")),
      sync_value_(kDash),
      high_(QStringLiteral("Tª alta"), style_names::THRESHOLD_HIGH_VALUE),
      low_(QStringLiteral("Tª baja"), style_names::THRESHOLD_LOW_VALUE) {
  // The layout adds no margins of its own; the owner sets them on the whole widget.
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setHorizontalSpacing(0);
  layout_.setVerticalSpacing(0);

  // Column 0: the name group takes the free width.
  name_layout_.setContentsMargins(0, 0, 0, 0);
  name_layout_.setSpacing(0);
  name_.setObjectName(style_names::DEVICE_NAME);
  type_.setObjectName(style_names::DEVICE_TYPE);
  health_.setObjectName(style_names::DEVICE_HEALTH);
  // Names come from users and loggers: never read them as rich text.
  for (QLabel* label : {static_cast<QLabel*>(&health_), &sync_value_}) {
    label->setTextFormat(Qt::PlainText);
  }
  name_layout_.addWidget(&name_, 0, Qt::AlignLeft);
  name_layout_.addSpacing(1);
  name_layout_.addWidget(&type_, 0, Qt::AlignLeft);
  name_layout_.addSpacing(3);
  name_layout_.addWidget(&health_, 0, Qt::AlignLeft);
  // The stretch takes the spare height, so the labels stay together at the top.
  name_layout_.addStretch(1);
  layout_.addWidget(&name_group_, 0, 0);
  // Only this column stretches. With the fixed 62 and 124 of the next two, the row needs 180 + 62
  // + 124 = 366 pixels before the threshold blocks.
  layout_.setColumnMinimumWidth(0, 180);
  layout_.setColumnStretch(0, 1);

  // Column 1: battery.
  battery_block_.setObjectName(style_names::PLAIN_BLOCK);
  battery_block_.setFixedWidth(62);
  battery_block_.setMinimumHeight(kBlockHeight);
  battery_layout_.setContentsMargins(4, 7, 4, 0);
  battery_layout_.setSpacing(0);
  battery_title_.setObjectName(style_names::BLOCK_TITLE);
  battery_layout_.addWidget(&battery_title_);
  battery_layout_.addSpacing(3);
  battery_layout_.addWidget(&battery_, 0, Qt::AlignLeft);
  battery_layout_.addStretch(1);
  layout_.addWidget(&battery_block_, 0, 1);

  // Column 2: last synchronisation.
  info_block_.setObjectName(style_names::PLAIN_BLOCK);
  info_block_.setFixedWidth(124);
  info_block_.setMinimumHeight(kBlockHeight);
  info_layout_.setContentsMargins(4, 7, 4, 0);
  info_layout_.setSpacing(0);
  sync_title_.setObjectName(style_names::BLOCK_TITLE);
  sync_value_.setObjectName(style_names::INFO_VALUE);
  info_layout_.addWidget(&sync_title_);
  info_layout_.addSpacing(3);
  info_layout_.addWidget(&sync_value_);
  info_layout_.addStretch(1);
  layout_.addWidget(&info_block_, 0, 2);

  // Columns 3 and 4: thresholds.
  layout_.addWidget(&high_, 0, 3);
  layout_.addWidget(&low_, 0, 4);
}

// Text and level are set together, because health_level() reads the level back from the label and
// would otherwise describe an older text.
void IdentityBlock::set_health(const QString& text, HealthLevel level) {
  health_.setText(text);
  set_health_property(health_, level);
}

HealthLevel IdentityBlock::health_level() const { return health_level_of(health_); }

void IdentityBlock::show_texts(const DevicePanelTexts& texts) {
  name_.setText(texts.name);
  type_.setText(texts.type);
  set_health(texts.health, texts.health_level);
  battery_.set_adc(texts.battery_adc);
  sync_value_.setText(texts.last_sync);
  high_.set_value(texts.high_threshold);
  low_.set_value(texts.low_threshold);
}

}  // namespace tarnel
