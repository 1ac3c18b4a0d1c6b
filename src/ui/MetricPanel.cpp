/*
 * Lays out one reading as a column of strip, title, value and caption, styled through object
 * names. The alarm state has no separate flag here: set_alarm writes it as a style property on the
 * value label and alarm() reads it back.
 */
#include "ui/MetricPanel.h"

#include "ui/style_names.h"
#include "ui/style_property.h"

namespace tarnel {

MetricPanel::MetricPanel(const QString& title, const char* strip_style, QWidget* parent)
    : QFrame(parent),
      title_(title),
      value_(QStringLiteral("\u2014")),
      caption_(QStringLiteral("Lectura más reciente")) {
  setObjectName(style_names::METRIC_PANEL);
  // Without margins the strip reaches the panel's edges; the gaps are added by hand below.
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(0);
  strip_.setObjectName(strip_style);
  strip_.setFixedHeight(4);
  title_.setObjectName(style_names::METRIC_TITLE);
  title_.setAlignment(Qt::AlignHCenter);
  value_.setObjectName(style_names::METRIC_VALUE);
  // Keeps a value containing markup characters from being rendered as rich text.
  value_.setTextFormat(Qt::PlainText);
  value_.setAlignment(Qt::AlignCenter);
  // The value takes what height is left: when the card is short of room (a
  // long name wrapping in a fallback font) the panels give way, not the name.
  value_.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  caption_.setObjectName(style_names::METRIC_CAPTION);
  caption_.setAlignment(Qt::AlignHCenter);

  layout_.addWidget(&strip_);
  layout_.addSpacing(6);
  layout_.addWidget(&title_);
  layout_.addWidget(&value_, 1);
  layout_.addWidget(&caption_);
  layout_.addSpacing(6);
}

void MetricPanel::set_alarm(bool alarm) {
  // On a new panel set_alarm(false) returns here, so green is written only when leaving red.
  if (this->alarm() == alarm) {
    return;
  }
  set_style_property(value_, style_names::HEALTH_PROPERTY,
                     alarm ? QLatin1String(style_names::HEALTH_RED) : QLatin1String(style_names::HEALTH_GREEN));
}

bool MetricPanel::alarm() const {
  // A property never set reads as no alarm.
  return value_.property(style_names::HEALTH_PROPERTY).toString() == QLatin1String(style_names::HEALTH_RED);
}

void MetricPanel::set_caption(const QString& text) {
  if (caption_.text() != text) {
    caption_.setText(text);
  }
}

}  // namespace tarnel
