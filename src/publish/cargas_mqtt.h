#pragma once
// Topics and payloads of the broker contract. Payloads are compact JSON,
// numbers as numbers in degrees and percent, times as Unix seconds and as
// local ISO 8601 with the offset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/Mac.h"
#include "model/DatoT.h"
#include "notify/DifusorAvisos.h"
#include "publish/AjustesMqtt.h"

namespace tarnel {

// Home Assistant's sensors of one logger, by their key in the estado payload.
inline constexpr const char* SENSORES_HOME_ASSISTANT[] = {"temperatura", "humedad", "bateria"};

struct TemasMqtt {
  std::string prefijo;
  std::string instancia;
  // Home Assistant's discovery prefix.
  std::string descubrimiento = "homeassistant";

  std::string disponible() const { return prefijo + "/" + instancia + "/disponible"; }
  // The heads of the audit record's last seal, retained: an anchor outside the PC.
  std::string cadena() const { return prefijo + "/" + instancia + "/cadena"; }
  std::string estado(const Mac& mac) const { return prefijo + "/" + mac.to_decimal_string() + "/estado"; }
  std::string muestras(const Mac& mac) const { return prefijo + "/" + mac.to_decimal_string() + "/muestras"; }
  // An alarm about the installation as a whole goes under the instance.
  std::string alarmas(const std::optional<Mac>& mac) const {
    return prefijo + "/" + (mac ? mac->to_decimal_string() : instancia) + "/alarmas";
  }
  // "tarnel", or "tarnel_{prefix}" for another prefix, so that two prefixes
  // published into one Home Assistant keep their entities apart.
  std::string base_ids() const;
  std::string configuracion_ha(const Mac& mac, const char* sensor) const {
    return descubrimiento + "/sensor/" + base_ids() + "_" + mac.to_decimal_string() + "_" + sensor + "/config";
  }
  // The PC itself, a device of its own with its connection as a sensor.
  std::string configuracion_equipo() const;
  // The instance an availability topic "{p}/{instancia}/disponible" belongs to; the topic itself otherwise.
  static std::string instancia_de(const std::string& tema_disponible);
};

// "2026-03-17T14:00:00+01:00"; nothing when the time cannot be converted.
std::optional<std::string> hora_iso_local(std::int64_t unix_seconds);

// The same texts for a run of samples. The C library's local time takes a
// process-wide lock that the engine's own conversions need too, so the zone's
// offset is asked for once per hour of samples and the text built from it;
// an hour in which the offset changes, or one the shortcut cannot write, is
// converted sample by sample.
class HorasIsoLocales {
 public:
  std::optional<std::string> operator()(std::int64_t unix_seconds);

 private:
  std::optional<std::int64_t> hora_;     // the UTC hour looked at last
  std::optional<std::int64_t> desfase_;  // seconds east of UTC over all of it
};

// What the estado topic says of a logger, copied under the store lock.
struct EstadoPublicable {
  Mac mac;
  std::string nombre;
  bool temp_hum = false;
  std::optional<double> temperatura;
  std::optional<double> humedad;
  int bateria = 0;
  double umbral_alta = 0.0;
  double umbral_baja = 0.0;
  std::optional<std::int64_t> ultima_sincro;
  bool historial_completo = false;
  // How long Home Assistant shows a value without a new one (seconds).
  std::int64_t expira_s = 0;
};

// What the estado and muestras payloads and the discovery configs name.
struct OrigenMqtt {
  std::string instancia;
  std::string version;  // the program's, "2.3.1"
};

std::string carga_estado(const EstadoPublicable& estado, const OrigenMqtt& origen);
// Samples in position order.
std::string carga_muestras(const Mac& mac, const OrigenMqtt& origen,
                           const std::vector<std::pair<std::int64_t, DatoT>>& muestras);
std::string carga_alarma(const Aviso& aviso);
// {"cabeza", "dispositivos", "sello", "hora", "firmado"}: a seal of the audit
// record, its audit head and combined device hash in full.
std::string carga_cadena(const std::string& cabeza, const std::string& dispositivos, std::int64_t sello,
                         std::int64_t hora, bool firmado);
// Empty for a sensor the logger lacks (humidity of a temperature logger).
std::string carga_configuracion_ha(const EstadoPublicable& estado, const char* sensor, const TemasMqtt& temas,
                                   const OrigenMqtt& origen);
// The PC's device: its connection, from the availability topic.
std::string carga_configuracion_equipo(const TemasMqtt& temas, const OrigenMqtt& origen);
// The availability topic a discovery config names; nothing when it names none or is no JSON.
std::optional<std::string> disponibilidad_de_configuracion(std::string_view carga);

// The interval Home Assistant waits for a logger's next value before it
// shows it as unavailable: three check-ins, at least 15 minutes; three hours
// (the silence the inactivity watchdog warns about) while the interval is unknown.
std::int64_t expiracion_ha(std::optional<std::int64_t> intervalo_checkin_s);

}  // namespace tarnel
