/*
 * Holds the temperature and humidity panels in a one-row grid and switches it between two equal
 * columns and the temperature panel alone across both. Values and captions go to both panels even
 * while humidity is hidden, so its texts are current when it returns.
 */
#include "ui/MetricPanels.h"

#include "ui/style_names.h"

namespace tarnel {

MetricPanels::MetricPanels(QWidget* parent)
    : QWidget(parent),
      temperature_(QStringLiteral("Temperatura actual"), style_names::METRIC_STRIP_TEMPERATURE),
      humidity_(QStringLiteral("Humedad relativa"), style_names::METRIC_STRIP_HUMIDITY) {
  layout_.setContentsMargins(0, 0, 0, 0);
  // 6 pixels on each side of the gap between the panels.
  layout_.setHorizontalSpacing(12);
  layout_.setColumnStretch(0, 1);
  layout_.setColumnStretch(1, 1);
  layout_.setRowStretch(0, 1);
  layout_.addWidget(&temperature_, 0, 0);
  layout_.addWidget(&humidity_, 0, 1);
}

void MetricPanels::set_values(const QString& temperature, const QString& humidity) {
  temperature_.set_value(temperature);
  humidity_.set_value(humidity);
}

void MetricPanels::set_captions(const QString& caption) {
  temperature_.set_caption(caption);
  humidity_.set_caption(caption);
}

void MetricPanels::_configure_metric_layout(bool show_humidity) {
  // The flag starts true, as the constructor lays out both panels, so a first call with true
  // changes nothing.
  if (show_humidity == shows_humidity_) {
    return;
  }
  shows_humidity_ = show_humidity;
  // The column span is given on adding, so the panel leaves the grid and enters again.
  layout_.removeWidget(&temperature_);
  if (show_humidity) {
    layout_.addWidget(&temperature_, 0, 0, 1, 1);
    layout_.addWidget(&humidity_, 0, 1);
    humidity_.show();
  } else {
    layout_.removeWidget(&humidity_);
    humidity_.hide();
    layout_.addWidget(&temperature_, 0, 0, 1, 2);
  }
}

}  // namespace tarnel
