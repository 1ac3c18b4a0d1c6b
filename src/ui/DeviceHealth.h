#pragma once
// What the window says of one logger at a glance, from what is known of it
// and nothing else: whether the receiver is there, when the logger was last
// heard and how often it checks in, an excursion under way (the alarm
// layer's), a sensor diagnostic code as its latest reading. The panel's
// state line, the tabs' marks, the overflow menu and the tray all read it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <QString>

#include "alarms/Excursion.h"
#include "foundations/Mac.h"
#include "model/Dispositivo.h"

namespace tarnel {

// The colour a state is drawn in: GREEN, MUTED or RED.
enum class HealthLevel { ok, muted, alarm };

struct DeviceFacts {
  bool receiver_connected = false;
  std::int64_t now = 0;  // Unix seconds
  std::optional<std::int64_t> last_heard;
  std::optional<std::int64_t> checkin_interval;
  bool sensor_error = false;
  std::optional<Excursion> open_excursion;
};

struct DeviceHealth {
  enum class Kind { disponible, sin_noticias, receptor_desconectado, error_sensor, fuera_de_rango };
  Kind kind = Kind::disponible;
  HealthLevel level = HealthLevel::ok;
  std::string text;

  // How bad, for the worst of several: an alarm, then a lost receiver, then silence.
  int severity() const;
  bool operator==(const DeviceHealth&) const = default;
};

// One device's state as the window last showed it.
struct DeviceStatus {
  Mac mac;
  QString name;
  DeviceHealth health;
};

// In order: "Fuera de rango desde {hora} (máx|mín {extremo})" and "Error de
// sensor" (RED), "Receptor desconectado" and "Sin noticias desde hace
// {duración}" (MUTED), else "Disponible" (GREEN).
DeviceHealth device_health(const DeviceFacts& facts);

// The facts of a stored device; the caller holds the store's lock (the tree keeps caches).
// `open_excursions` is the alarm layer's, by identifier number.
DeviceFacts device_facts(Dispositivo& device, bool receiver_connected, std::int64_t now,
                         const std::map<std::uint64_t, Excursion>& open_excursions);

// "Lectura más reciente · hace {duración}", or the caption alone when the time is unknown.
std::string reading_age_text(std::optional<std::int64_t> taken, std::int64_t now);
// "8.0 °C": one decimal and a full stop, as the panel writes temperatures.
std::string degrees_text(std::int64_t raw);

}  // namespace tarnel
