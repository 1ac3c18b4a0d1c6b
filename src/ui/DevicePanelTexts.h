#pragma once
// What the device card shows for the selected device (or for none), copied
// out of the device under the store's lock so that the widgets are set after
// the lock is released.

#include <cstdint>
#include <optional>

#include <QString>

namespace tarnel {

struct DevicePanelTexts {
  QString name;
  QString type;
  QString health;
  bool health_muted = false;  // "Esperando registrador" is muted, "Disponible" green
  std::optional<std::int64_t> battery_adc;
  QString last_sync;
  QString high_threshold;
  QString low_threshold;
  QString temperature;
  QString humidity;
  bool show_humidity = true;
};

}  // namespace tarnel
