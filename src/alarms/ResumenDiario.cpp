/*
 * Builds the status text of one device, and the daily text that repeats it for every device with
 * its excursions of the last 24 hours. Both copy what they need under the store lock and let go of
 * it before asking `ServicioAlarmas`. That order matters: the service takes its own mutex first
 * and the store lock inside it, so calling it with the store lock held could deadlock.
 */
#include "alarms/ResumenDiario.h"

#include <string_view>
#include <utility>
#include <vector>

#include "alarms/ServicioAlarmas.h"
#include "alarms/textos_alarma.h"
#include "foundations/time_texts.h"
#include "notify/textos_telegram.h"
#include "storage/MapaStore.h"

namespace tarnel {

namespace {

constexpr std::int64_t SEGUNDOS_DIA = 86400;

}  // namespace

std::string texto_estado_dispositivo(MapaStore& store, ServicioAlarmas& alarmas, const Mac& mac) {
  std::string texto;
  {
    const auto lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    // A device that is gone gives an empty text, and the alarm layer is not asked.
    if (!dispositivo) {
      return texto;
    }
    texto = texto_estado(*dispositivo);
  }
  for (const std::string& linea : alarmas.lineas_estado(mac)) {
    texto += "\n" + linea;
  }
  return texto;
}

std::string texto_resumen_diario(MapaStore& store, ServicioAlarmas& alarmas, std::int64_t ahora) {
  struct Datos {
    Mac mac;
    std::string nombre;
    std::int64_t alta = 0;
    std::int64_t baja = 0;
  };
  // Copies, since a device may be changed or removed once the lock is released.
  std::vector<Datos> dispositivos;
  {
    const auto lock = store.bloquear();
    for (const auto& d : store.values()) {
      dispositivos.push_back({d->get_mac(), d->configuracion.get_nombre(), d->configuracion.umbral_alarma_temp_alta,
                              d->configuracion.umbral_alarma_temp_baja});
    }
  }
  std::string texto = "Resumen de Tarnel: 24 h hasta el " + format_local_time(ahora, "%d/%m/%Y %H:%M").value_or("");
  if (dispositivos.empty()) {
    return texto + "\n\n" + std::string(TEXTO_SIN_DISPOSITIVOS);
  }
  const std::int64_t desde = ahora - SEGUNDOS_DIA;
  for (const auto& d : dispositivos) {
    texto += "\n\n" + texto_estado_dispositivo(store, alarmas, d.mac);
    std::vector<std::string> del_dia;
    for (const Excursion& x : alarmas.excursiones(d.mac)) {
      // Any overlap with the window counts: one that began 30 hours ago and ended 20 hours ago is
      // listed, and so is one still open.
      if (x.inicio <= ahora && x.fin.value_or(ahora) >= desde) {
        del_dia.push_back(
            texto_excursion(d.nombre, x, x.umbral.value_or(x.tipo == TipoExcursion::alta ? d.alta : d.baja), ahora));
      }
    }
    if (del_dia.empty()) {
      texto += "\nExcursiones en las últimas 24 h: ninguna";
    } else {
      texto += "\nExcursiones en las últimas 24 h: " + std::to_string(del_dia.size());
      for (const auto& linea : del_dia) {
        texto += "\n- " + linea;
      }
    }
  }
  return texto;
}

}  // namespace tarnel
