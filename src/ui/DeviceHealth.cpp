/*
 * Sums up one logger as a text, a colour level and a rank of badness. device_facts first copies
 * what matters out of the stored device and the open excursions, while the caller holds the
 * store's lock; device_health then judges that copy alone. It tests the worst condition first and
 * stops at the first that holds, in the same order in which severity() ranks them.
 */
#include "ui/DeviceHealth.h"

#include <algorithm>

#include "alarms/textos_alarma.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "model/silencio.h"
#include "notify/InactivityMonitor.h"

namespace tarnel {

namespace {

// Days are compared as local dates, so an excursion begun at 23:50 shows its date from midnight
// on. A time that cannot be formatted gives "?".
std::string since_text(std::int64_t start, std::int64_t now) {
  const auto day = [](std::int64_t t) { return format_local_time(t, "%Y-%m-%d"); };
  // The hour alone today; the date too when it is not today's.
  return day(start) == day(now) ? format_local_time(start, "%H:%M").value_or("?")
                                : format_local_time(start, "%d/%m/%Y %H:%M").value_or("?");
}

// The latest sample of the record that is not a mark: a diagnostic code there
// is the latest reading while nothing was heard in this run.
bool record_ends_in_sensor_error(Dispositivo& device) {
  // Stays false for a record without real samples. The callback returns true to go on to an older
  // sample and false to stop, so the first one not skipped decides.
  bool error = false;
  const auto reservada = device.datos_tree.posicion_primera_muestra_real();
  device.datos_tree.tree().for_each_reverse([&](std::int64_t position, const DatoT& dato) {
    if (position == reservada || dato.es_marca()) {
      return true;
    }
    error = temperature_is_sensor_error(dato.temperatura);
    return false;
  });
  return error;
}

}  // namespace

int DeviceHealth::severity() const {
  switch (kind) {
    case Kind::disponible:
      return 0;
    case Kind::sin_noticias:
      return 1;
    case Kind::receptor_desconectado:
      return 2;
    case Kind::error_sensor:
      return 3;
    case Kind::fuera_de_rango:
      return 4;
  }
  return 0;
}

DeviceHealth device_health(const DeviceFacts& facts) {
  using Kind = DeviceHealth::Kind;
  // An open excursion outranks a lost receiver: the state stays red even while no new reading can
  // arrive.
  if (const auto& e = facts.open_excursion) {
    const std::string extremo = (e->tipo == TipoExcursion::alta ? "máx " : "mín ") + degrees_text(e->extremo);
    return {Kind::fuera_de_rango, HealthLevel::alarm,
            "Fuera de rango desde " + since_text(e->inicio, facts.now) + " (" + extremo + ")"};
  }
  if (facts.sensor_error) {
    return {Kind::error_sensor, HealthLevel::alarm, "Error de sensor"};
  }
  if (!facts.receiver_connected) {
    return {Kind::receptor_desconectado, HealthLevel::muted, "Receptor desconectado"};
  }
  if (!facts.last_heard) {
    return {Kind::sin_noticias, HealthLevel::muted, "Sin noticias"};
  }
  // The comparison is strict, so a silence exactly as long as the limit still counts as available.
  // An unknown check-in interval goes in as 0.
  const std::int64_t silent = facts.now - *facts.last_heard;
  if (silent > limite_silencio(facts.checkin_interval.value_or(0))) {
    return {Kind::sin_noticias, HealthLevel::muted, "Sin noticias desde hace " + texto_duracion(silent)};
  }
  return {Kind::disponible, HealthLevel::ok, "Disponible"};
}

DeviceFacts device_facts(Dispositivo& device, bool receiver_connected, std::int64_t now,
                         const std::map<std::uint64_t, Excursion>& open_excursions) {
  DeviceFacts facts;
  facts.receiver_connected = receiver_connected;
  facts.now = now;
  // Heard in this run, else the last synchronisation kept from an earlier one.
  facts.last_heard = device.ultima_escucha ? device.ultima_escucha
                                           : InactivityMonitor::leer_ultima_sincro(device.ultima_sincro);
  facts.checkin_interval = device.intervalo_checkin;
  // The live flag counts only once the logger was heard in this run; until then the stored record
  // answers.
  facts.sensor_error = device.ultima_escucha ? device.error_sensor_en_vivo : record_ends_in_sensor_error(device);
  if (const auto open = open_excursions.find(device.get_mac().to_long()); open != open_excursions.end()) {
    facts.open_excursion = open->second;
  }
  return facts;
}

// A sample stamped ahead of the clock gets age 0: taken = 1030 with now = 1000 would otherwise
// give -30.
std::string reading_age_text(std::optional<std::int64_t> taken, std::int64_t now) {
  std::string text = "Lectura más reciente";
  if (taken) {
    text += " \u00B7 hace " + texto_duracion(std::max<std::int64_t>(0, now - *taken));
  }
  return text;
}

std::string degrees_text(std::int64_t raw) { return texto_un_decimal(temperature_to_float(raw)) + " °C"; }

}  // namespace tarnel
