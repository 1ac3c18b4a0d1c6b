#pragma once
// One paired logger as the application knows it. No lock of its own: every
// access from any thread is serialised with the device store's lock.

#include <cstdint>
#include <optional>
#include <string>

#include "model/Configuracion.h"
#include "model/DatoT.h"
#include "model/DatosTree.h"

namespace tarnel {

class Dispositivo {
 public:
  Configuracion configuracion;
  std::string estado;
  // Local "%d/%m/%Y %H:%M" of the last synchronisation, or "".
  std::string ultima_sincro;
  DatosTree datos_tree;
  std::string ultima_temp;
  std::string ultima_humedad;
  bool ultima_lectura_confirmada = false;
  bool hay_que_borrar_flash = false;
  bool aviso_inactividad_sync_enviado = false;
  std::optional<std::int64_t> orden_alta;

  // What was heard from the logger since the program started (not stored):
  // Unix seconds of its latest packet and of its latest check-in, the time
  // between its last two check-ins, whether its latest live temperature was
  // a sensor diagnostic code, and when the reading of ultima_temp was taken.
  std::optional<std::int64_t> ultima_escucha;
  std::optional<std::int64_t> ultimo_checkin;
  std::optional<std::int64_t> intervalo_checkin;
  bool error_sensor_en_vivo = false;
  std::optional<std::int64_t> hora_ultima_lectura;

  const Mac& get_mac() const { return configuracion.mac; }
  // A packet of the logger arrived at `ahora` carrying that live temperature;
  // `checkin` for a configuration packet, the logger's periodic check-in.
  void anotar_escucha(std::int64_t ahora, std::int64_t temperatura_raw, bool checkin);
  void set_ultima_sincro();
  std::string get_ultima_lectura() const;
  void set_ultima_temperatura(const std::string& texto);
  void set_ultima_lectura(const DatoT& dato);
  // Rebuilds the last reading from the samples unless a reading confirmed it.
  void restaurar_ultima_lectura();
  void reconstruir_ultima_lectura_desde_datos();
  bool es_bateria_baja() const;
  bool es_alarma(const DatoT& dato) const;
};

}  // namespace tarnel
