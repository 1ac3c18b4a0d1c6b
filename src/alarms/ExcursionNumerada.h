#pragma once
// An excursion (above, below, or a run of sensor diagnostic codes) under the
// number people answer for it by: as the check-ins saw it, as the record
// holds it, or both once the record brought the one the check-ins saw; the
// first message about it, its escalation and its acknowledgement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "alarms/Excursion.h"
#include "foundations/Mac.h"

namespace tarnel {

enum class ClaseExcursion { alta, baja, sensor };

// "alta" / "baja" / "sensor", as stored.
std::string_view nombre_clase_excursion(ClaseExcursion clase);
std::optional<ClaseExcursion> clase_excursion_desde_nombre(std::string_view nombre);
ClaseExcursion clase_de(TipoExcursion tipo);

// One view of it. `extremo`: the raw temperature furthest beyond the
// threshold, or the first diagnostic code of a sensor run.
struct TramoExcursion {
  std::int64_t inicio = 0;
  std::optional<std::int64_t> fin;  // none while it lasts
  std::int64_t extremo = 0;

  bool operator==(const TramoExcursion&) const = default;
};

enum class OrigenReconocimiento { telegram, ventana };

std::string_view nombre_origen_reconocimiento(OrigenReconocimiento origen);

// Who answered for an excursion, when, and what was done.
struct Reconocimiento {
  std::int64_t hora = 0;  // Unix seconds
  std::string nombre;     // the Telegram user's name, or the account's full name
  std::string comentario;
  OrigenReconocimiento origen = OrigenReconocimiento::ventana;
  std::string usuario;  // the Telegram user's id, or the account

  bool operator==(const Reconocimiento&) const = default;
};

struct ExcursionNumerada {
  std::int64_t numero = 0;
  Mac mac;
  ClaseExcursion clase = ClaseExcursion::alta;
  std::optional<TramoExcursion> en_vivo;
  std::optional<TramoExcursion> registro;
  // Its row of the record (`excursiones` or `errores_sensor`).
  std::optional<std::int64_t> fila;
  // The threshold it went beyond, when known.
  std::optional<std::int64_t> umbral;
  // False once the record no longer holds it (a recomputed record, an erased logger).
  bool vigente = true;
  // The first message that carried its number, and its text.
  std::optional<std::int64_t> primer_aviso;
  std::string texto_aviso;
  std::optional<std::int64_t> escalado;
  std::optional<Reconocimiento> reconocimiento;

  // Both views as one: the earliest start, the most extreme reading, open while either is.
  TramoExcursion tramo() const;
  bool abierta() const { return !tramo().fin.has_value(); }
  bool reconocida() const { return reconocimiento.has_value(); }
  // Someone must answer for it: it is under way, or a message told of it.
  bool pendiente() const { return !reconocida() && vigente && (abierta() || primer_aviso.has_value()); }
};

}  // namespace tarnel
