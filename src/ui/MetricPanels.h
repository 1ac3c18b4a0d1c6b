#pragma once
// The two reading panels side by side, or the temperature panel alone across
// the card for a logger without humidity.

#include <QGridLayout>
#include <QString>
#include <QWidget>

#include "ui/MetricPanel.h"

namespace tarnel {

class MetricPanels : public QWidget {
  Q_OBJECT

 public:
  explicit MetricPanels(QWidget* parent = nullptr);

  void set_values(const QString& temperature, const QString& humidity);
  void set_captions(const QString& caption);
  // Both panels with their 6-pixel gap, or the temperature panel spanning
  // both columns and the humidity panel out of the grid.
  void _configure_metric_layout(bool show_humidity);
  bool shows_humidity() const { return shows_humidity_; }

  const MetricPanel& temperature_panel() const { return temperature_; }
  MetricPanel& temperature_panel() { return temperature_; }
  const MetricPanel& humidity_panel() const { return humidity_; }

 private:
  QGridLayout layout_{this};
  MetricPanel temperature_;
  MetricPanel humidity_;
  bool shows_humidity_ = true;
};

}  // namespace tarnel
