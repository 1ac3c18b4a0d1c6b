#pragma once
// What the device card shows for the selected device (or for none), copied
// out of the device under the store's lock so that the widgets are set after
// the lock is released.

#include <cstdint>
#include <optional>

#include <QString>

#include "ui/DeviceHealth.h"

namespace tarnel {

struct DevicePanelTexts {
  QString name;
  QString type;
  QString health;
  HealthLevel health_level = HealthLevel::ok;
  std::optional<std::int64_t> battery_adc;
  QString last_sync;
  QString high_threshold;
  QString low_threshold;
  QString temperature;
  QString humidity;
  // Drawn in red: an excursion is under way.
  bool temperature_alarm = false;
  // Under both readings: "Lectura más reciente · hace {duración}".
  QString reading_caption = QStringLiteral("Lectura más reciente");
  bool show_humidity = true;
};

}  // namespace tarnel
