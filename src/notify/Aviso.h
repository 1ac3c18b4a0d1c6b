#pragma once
// One alarm text as its senders decide it: what it is about and when.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/Mac.h"

namespace tarnel {

enum class TipoAviso {
  temperatura,
  bateria,
  inactividad,
  sincronizacion_reanudada,
  normalizada,        // a live excursion is over
  excursion,          // found in a downloaded history
  fin_excursion,      // the end of an excursion told while it was open
  excursiones_plegadas,  // those a repeat interval held back, in one message
  error_sensor,       // the sensor gives diagnostic codes
  sensor_recuperado,  // a valid reading after them
  reconocimiento,     // someone answered for an excursion
};

// The kind's stable name for channels that carry it as data and for the
// outbox: "temperatura", "bateria", "inactividad", "reanudacion",
// "normalizada", "excursion", "fin_excursion", "excursiones", "error_sensor",
// "sensor_recuperado", "reconocimiento".
std::string_view nombre_tipo_aviso(TipoAviso tipo);
std::optional<TipoAviso> tipo_aviso_desde_nombre(std::string_view nombre);

struct Aviso {
  TipoAviso tipo = TipoAviso::temperatura;
  std::string texto;
  std::int64_t hora = 0;  // Unix seconds when it was decided
  // The logger the alarm is about; none for an alarm about the installation.
  std::optional<Mac> mac;
  // The stored excursion (its row in `excursiones`) the alarm is about, if any.
  std::optional<std::int64_t> excursion = {};
  // An escalation: for the channels' escalation recipients rather than their usual ones.
  bool escalado = false;
  // The number of the excursion it is about, by which it is acknowledged.
  std::optional<std::int64_t> numero = {};
  // The Telegram chat an acknowledgement came from: it is not sent back there.
  std::optional<std::int64_t> chat_origen = {};

  bool operator==(const Aviso&) const = default;
};

}  // namespace tarnel
