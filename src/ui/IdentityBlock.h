#pragma once
// The top of the device card: name, type and state of the device, its
// battery, its last synchronisation and its two alarm thresholds.

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/BatteryIndicator.h"
#include "ui/DevicePanelTexts.h"
#include "ui/ThresholdBlock.h"
#include "ui/WrappedLabel.h"

namespace tarnel {

class IdentityBlock : public QWidget {
  Q_OBJECT

 public:
  explicit IdentityBlock(QWidget* parent = nullptr);

  void show_texts(const DevicePanelTexts& texts);

  const QLabel& name() const { return name_; }
  const QLabel& type() const { return type_; }
  const QLabel& health() const { return health_; }
  HealthLevel health_level() const;
  const BatteryIndicator& battery() const { return battery_; }
  const QLabel& last_sync() const { return sync_value_; }
  const ThresholdBlock& high_threshold() const { return high_; }
  const ThresholdBlock& low_threshold() const { return low_; }

 private:
  void set_health(const QString& text, HealthLevel level);

  QGridLayout layout_{this};
  QWidget name_group_;
  QVBoxLayout name_layout_{&name_group_};
  WrappedLabel name_;
  WrappedLabel type_;
  // Wraps like the name: "Fuera de rango desde … (máx …)" is longer than the column.
  WrappedLabel health_;
  QFrame battery_block_;
  QVBoxLayout battery_layout_{&battery_block_};
  QLabel battery_title_;
  BatteryIndicator battery_;
  QFrame info_block_;
  QVBoxLayout info_layout_{&info_block_};
  QLabel sync_title_;
  QLabel sync_value_;
  ThresholdBlock high_;
  ThresholdBlock low_;
};

}  // namespace tarnel
