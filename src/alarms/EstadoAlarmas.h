#pragma once
// What one device's live alarms remember between check-ins and across
// restarts (`estado_alarmas`). Times are Unix seconds.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "alarms/Excursion.h"

namespace tarnel {

// One side of the live alarms: above the high threshold, or below the low one.
// The repeat interval holds per side, across excursions.
struct LadoAlarmas {
  // The latest message about this side (alarm, repeat, summary, an excursion of the record).
  std::optional<std::int64_t> ultimo_aviso;
  // The latest all-clear of this side.
  std::optional<std::int64_t> ultima_normalizada;
  // Excursions that began within the repeat interval of `ultimo_aviso` and so
  // sent nothing at once: how many, the furthest reading, the seconds beyond.
  int plegadas = 0;
  std::optional<std::int64_t> extremo_plegadas;
  std::int64_t segundos_plegadas = 0;
  // The latest live excursion of this side: its span (no end while it lasts)
  // and its first alarm (none when it was held back into a summary).
  std::optional<std::int64_t> vivo_desde;
  std::optional<std::int64_t> vivo_hasta;
  std::optional<std::int64_t> vivo_aviso;
  // The all-clear of that live excursion went out.
  bool vivo_normalizada = false;

  bool operator==(const LadoAlarmas&) const = default;
};

struct EstadoAlarmas {
  // The excursion the check-ins see now; its `inicio` is the first check-in beyond.
  std::optional<Excursion> en_vivo;
  // The first message that told of `en_vivo`: its own alarm, or the summary
  // that counted it. None while its delay runs or while only counted.
  std::optional<std::int64_t> primer_aviso;
  // `en_vivo` was counted in its side's summary instead of alarmed.
  bool plegada = false;
  // The first check-in back inside by the hysteresis: one good reading is not yet normal.
  std::optional<std::int64_t> buena_desde;
  LadoAlarmas alta;
  LadoAlarmas baja;
  // A run of diagnostic codes in the check-ins: its first one, its code, and
  // whether it was alarmed; the latest sensor alarm (the repeat interval holds
  // across runs, as for excursions).
  std::optional<std::int64_t> error_desde;
  std::optional<std::int64_t> error_codigo;
  bool error_avisado = false;
  std::optional<std::int64_t> aviso_error;
  // The latest sensor error alarm, kept after the run ends (the record's runs it covered).
  std::optional<std::int64_t> error_cubierto_desde;
  std::optional<std::int64_t> error_cubierto_aviso;
  std::optional<std::int64_t> aviso_bateria;  // latest low-battery alarm
  // The latest check-in and the time since the one before it.
  std::optional<std::int64_t> ultimo_checkin;
  std::optional<std::int64_t> intervalo_checkin;

  // Every time the state keeps (not its durations), for moving them all at once.
  template <typename Accion>
  void para_cada_hora(Accion&& accion) {
    if (en_vivo) {
      accion(en_vivo->inicio);
      if (en_vivo->fin) {
        accion(*en_vivo->fin);
      }
    }
    for (std::optional<std::int64_t>* t :
         {&primer_aviso, &buena_desde, &alta.ultimo_aviso, &alta.ultima_normalizada, &alta.vivo_desde,
          &alta.vivo_hasta, &alta.vivo_aviso, &baja.ultimo_aviso, &baja.ultima_normalizada, &baja.vivo_desde,
          &baja.vivo_hasta, &baja.vivo_aviso, &error_desde, &aviso_error, &error_cubierto_desde,
          &error_cubierto_aviso, &aviso_bateria, &ultimo_checkin}) {
      if (*t) {
        accion(**t);
      }
    }
  }
  // The wall clock jumped by `segundos`: the times move with it, so that every
  // interval from them keeps the length it had.
  void desplazar(std::int64_t segundos) {
    para_cada_hora([segundos](std::int64_t& t) { t += segundos; });
  }
  // A time later than `ahora` (kept before the clock was set back) counts as `ahora`.
  void acotar(std::int64_t ahora) {
    para_cada_hora([ahora](std::int64_t& t) { t = std::min(t, ahora); });
  }

  LadoAlarmas& lado(TipoExcursion tipo) { return tipo == TipoExcursion::alta ? alta : baja; }
  const LadoAlarmas& lado(TipoExcursion tipo) const { return tipo == TipoExcursion::alta ? alta : baja; }
  bool operator==(const EstadoAlarmas&) const = default;
};

}  // namespace tarnel
