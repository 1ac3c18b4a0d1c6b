#pragma once
// When the check-ins alarm. Given what a device's live alarms remember and
// one check-in, it says what is due and moves the state on:
//
// - Temperature, per side (above the high threshold, below the low one): an
//   excursion starts at the first check-in beyond and is alarmed once the
//   delay has passed; the repeat interval holds per side across excursions,
//   so one that begins within it sends nothing at once and is counted, and at
//   the end of the interval the counted ones go out as one message. An
//   alarmed excursion is repeated once per interval while it lasts. It ends at
//   the second check-in in a row back inside by the hysteresis (one good
//   reading is not yet normal), which sends the all-clear, at most once per
//   interval; crossing to the other side ends it without one.
// - Sensor: after the delay of check-ins that are diagnostic codes, their
//   alarm, repeated per interval; at the first valid reading, the recovery.
//   Codes neither start nor end an excursion.
// - An excursion or run someone acknowledged alarms no more; its end is still told.
// - Low battery at most once a day.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/EstadoAlarmas.h"
#include "alarms/UmbralesExcursion.h"
#include "notify/Aviso.h"

namespace tarnel {

struct ContextoEnVivo {
  std::string nombre;
  UmbralesExcursion umbrales;
  AjustesAlarma ajustes;
  bool bateria_baja = false;
  int porcentaje = 0;
  // The record's excursion (from downloads) that the live one is part of, if
  // any: the all-clear tells the whole of it, from its first sample.
  std::function<std::optional<Excursion>(const Excursion& en_vivo)> del_registro;
  // Someone answered for the excursion the check-ins see, or for their run of sensor codes.
  bool en_vivo_reconocida = false;
  bool error_reconocido = false;
};

class PoliticaEnVivo {
 public:
  static constexpr std::int64_t INTERVALO_BATERIA_S = 86400;  // a day

  // One check-in at `ahora` with its live temperature (raw, or a diagnostic
  // code): the alarms due (type and text; the caller adds the rest).
  static std::vector<Aviso> decidir(EstadoAlarmas& estado, const ContextoEnVivo& contexto, std::int64_t ahora,
                                    std::int64_t temperatura_raw);
};

}  // namespace tarnel
