/*
 * Simulates a battery logger: it fills a flash with records computed from their positions and
 * builds the packets the logger sends. A command enters through atender(), which checks it, notes
 * it and passes page and batch requests to pagina() and lote(); their answers, like the ACKs, go
 * through con_perdidas(), which drops some on demand. The public methods that touch changing state
 * take the mutex, and the private helpers rely on it being held already. It is not recursive, so a
 * helper must not call a locking method such as registros().
 */
#include "SimulatedLogger.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/readings.h"
#include "model/Configuracion.h"

namespace tarnel::sim {

namespace {

// The longest packet a receiver carries (RFSTAR); the simulator keeps every answer within it.
constexpr std::int64_t MAX_PAQUETE = MAX_PAYLOAD_RFSTAR;

// zlib's call with a null buffer gives the starting value of the checksum.
std::uint32_t crc32_de(const Bytes& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

SimulatedLogger::SimulatedLogger(LoggerOptions o)
    : mac_(o.mac),
      tipo_(o.tipo),
      reservado_(o.reservado),
      diagnostico_flash_(o.diagnostico_flash),
      rapido_(o.rapido),
      registros_por_pagina_(std::max(1, o.registros_por_pagina)),
      primer_instante_(o.primer_instante),
      intervalo_segundos_(o.intervalo_segundos),
      temperatura_base_(o.temperatura_base),
      humedad_actual_(o.humedad_actual),
      excursiones_(o.excursiones),
      fallos_(o.fallos),
      lectura_bat_(o.lectura_bat),
      umbral_alta_(o.umbral_alarma_temp_alta),
      umbral_baja_(o.umbral_alarma_temp_baja),
      temperatura_actual_(o.temperatura_actual),
      temperaturas_en_vivo_(o.temperaturas_en_vivo),
      posiciones_v2_erroneas_(o.fallos.posicion_v2_erronea) {
  // A negative count becomes 0 here, as the cast to an unsigned size would turn it into a huge
  // reservation.
  flash_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, o.registros)));
  for (std::int64_t i = 0; i < o.registros; ++i) {
    Bytes r = registro_generado(i);
    // A mark takes precedence over the start-up record when position 0 is listed as one.
    if (std::find(o.marcas_periodo.begin(), o.marcas_periodo.end(), i) != o.marcas_periodo.end()) {
      // A new-period mark: the time field holds -2.
      std::fill(r.end() - TAM_TIMESTAMP_MEM, r.end(), 0xFF);
      r[r.size() - TAM_TIMESTAMP_MEM] = 0xFE;
    } else if (i == 0 && o.registro_arranque) {
      // The firmware's start-up record: the live temperature at power-up.
      r[0] = to_byte(temperatura_actual_, 0);
      r[1] = to_byte(temperatura_actual_, 8);
    }
    flash_.push_back(std::move(r));
  }
}

int SimulatedLogger::tam_registro() const { return es_temp_hum() ? TAM_BQ_MEM_TEMP_HUM : TAM_BQ_MEM_TEMPERATURA; }

// A record is the temperature, the humidity if the type has it, and the time. All of it follows
// from the position, so the same position gives the same record again. The factor 37 is odd, so
// the temperatures repeat only after 512 positions; position 14 gives 518 % 512 = 6 above the
// base.
Bytes SimulatedLogger::registro_generado(std::int64_t posicion) const {
  // 18.0 to 22.0 °C (from the base on) and 40 to 60 % in a pattern that differs from one position to the next.
  std::int64_t temperatura = temperatura_base_ + (posicion * 37) % 512;
  // The loop does not stop at a match, so where excursions overlap the last one in the list
  // decides.
  for (const ExcursionSimulada& e : excursiones_) {
    if (posicion >= e.desde && posicion < e.desde + e.registros) {
      // A diagnostic code must stay exact, as a wave added to it would make it another value.
      // Otherwise the wave adds 0 to 63: the fourth record of the run gets 69 % 64 = 5.
      temperatura = temperature_is_sensor_error(e.temperatura) ? e.temperatura
                                                               : e.temperatura + ((posicion - e.desde) * 23) % 64;
    }
  }
  // Raw hundredths of a percent: position 40 gives 4000 + 2120 % 2000 = 4120, or 41.20 %.
  const std::int64_t humedad = 4000 + (posicion * 53) % 2000;
  Bytes r;
  append_word(r, temperatura);
  if (es_temp_hum()) {
    append_word(r, humedad);
  }
  append_dword(r, primer_instante_ + posicion * intervalo_segundos_);
  return r;
}

// The layout is command, 6-byte address, live temperature, live humidity if the type has it, data,
// and a checksum over everything before it. pagina() and lote() subtract these same parts when
// they work out how many records fit, so a change here must be made there too.
Bytes SimulatedLogger::paquete(std::uint8_t comando, ByteView datos) const {
  Bytes p;
  p.reserve(12 + datos.size());
  p.push_back(comando);
  p.insert(p.end(), mac_.data().begin(), mac_.data().end());
  append_word(p, temperatura_actual_);
  if (es_temp_hum()) {
    append_word(p, humedad_actual_);
  }
  p.insert(p.end(), datos.begin(), datos.end());
  p.push_back(xor_checksum(p));
  return p;
}

Bytes SimulatedLogger::paquete_config(std::uint8_t comando) const {
  Configuracion c;
  c.reservado = reservado_;
  c.mac = mac_;
  c.tipo_dispositivo = es_temp_hum() ? TIPO_DISPOSITIVO_TEMP_HUM : TIPO_DISPOSITIVO_TEMPERATURA;
  c.tiempo_entre_muestras = intervalo_segundos_;
  // The data pointer is the number of records held, so it drops to 0 after an erase.
  c.puntero_flash_ext_dato = static_cast<std::int64_t>(flash_.size());
  c.puntero_flash_ext_metadato = diagnostico_flash_;
  c.lectura_bat = lectura_bat_;
  c.umbral_alarma_temp_alta = umbral_alta_;
  c.umbral_alarma_temp_baja = umbral_baja_;
  return paquete(comando, c.get_bytes());
}

Bytes SimulatedLogger::paquete_vinculacion() const {
  const std::lock_guard lock(mutex_);
  return paquete_config(ENVIAR_CONFIG_VINCULAR);
}

Bytes SimulatedLogger::paquete_configuracion() {
  const std::lock_guard lock(mutex_);
  // Each call uses up one scripted value, which then also shows in the other packets; the pairing
  // packet does not advance the script.
  if (siguiente_en_vivo_ < temperaturas_en_vivo_.size()) {
    temperatura_actual_ = temperaturas_en_vivo_[siguiente_en_vivo_++];
  }
  return paquete_config(ENVIAR_CONFIG);
}

std::vector<Bytes> SimulatedLogger::atender(const Bytes& p) {
  const std::lock_guard lock(mutex_);
  // Eight bytes are a command, an address and a checksum with no fields between. The size is
  // tested first because the other two tests index into the packet.
  if (p.size() < 8 || xor_checksum(p, p.size() - 1) != p.back() || Mac::from_bytes(ByteView(p).subspan(1, 6)) != mac_) {
    return {};
  }
  const ByteView campos = ByteView(p).subspan(7, p.size() - 8);
  // Noted before the command is looked at, so unknown or too short ones appear in the list as
  // well.
  comandos_.push_back(p[0]);
  switch (p[0]) {
    case RECIBIR_TIMESTAMP:
      // A time field that is too short leaves the old time in place, but the ACK is still sent.
      if (campos.size() >= 4) {
        ultimo_timestamp_ = timestamp_from_bytes(campos.first(4));
      }
      return con_perdidas({paquete(CMD_ACK, {})});
    case RECIBIR_CONFIG_ACTUALIZAR: {
      Configuracion c;
      c.parse_bytes(campos);
      umbral_alta_ = c.umbral_alarma_temp_alta;
      umbral_baja_ = c.umbral_alarma_temp_baja;
      return con_perdidas({paquete(CMD_ACK, {})});
    }
    case RECIBIR_DAME_DATOS:
      return campos.size() >= 4 ? con_perdidas(pagina(from_unsigned(campos.first(4)))) : std::vector<Bytes>{};
    case RECIBIR_BORRA_FLASH:
      flash_.clear();
      ++borrados_;
      return {};
    case RECIBIR_DAME_DATOS_RAPIDO:
      if (!rapido_ || campos.size() < 10) {
        return {};  // firmware without the fast protocol ignores the command
      }
      // The fields are the start position, the end position (exclusive), the batch identifier and
      // the largest number of fragments wanted.
      return con_perdidas(
          lote(from_unsigned(campos.first(4)), from_unsigned(campos.subspan(4, 4)), campos[8], campos[9]));
    default:
      return {};
  }
}

// Builds one page from ptr, limited by the page setting, the packet size and the records left:
// with 20 records and 16 to a page, a request at 16 gets 4.
std::vector<Bytes> SimulatedLogger::pagina(std::int64_t ptr) {
  const bool v2 = reservado_ == VERSION_PROTOCOLO_V2;
  const std::int64_t fijo = 8 + (es_temp_hum() ? TAM_DATO_TEMP_HUM : TAM_DATO_TEMPERATURA) + (v2 ? 4 : 0);
  const std::int64_t caben = (MAX_PAQUETE - fijo) / tam_registro();
  const auto total = static_cast<std::int64_t>(flash_.size());
  const std::int64_t k =
      ptr >= 0 && ptr < total ? std::min({static_cast<std::int64_t>(registros_por_pagina_), caben, total - ptr}) : 0;
  Bytes datos;
  if (v2) {
    std::int64_t posicion = ptr;
    // Only the position named is wrong; the records are still those from ptr. The count goes down
    // even if con_perdidas() then drops the page.
    if (posiciones_v2_erroneas_ > 0) {
      --posiciones_v2_erroneas_;
      posicion = ptr + registros_por_pagina_;
    }
    append_dword(datos, posicion);
  }
  for (std::int64_t i = 0; i < k; ++i) {
    const Bytes& r = flash_[static_cast<std::size_t>(ptr + i)];
    datos.insert(datos.end(), r.begin(), r.end());
  }
  Bytes respuesta = paquete(ENVIAR_DATOS, datos);
  ++paginas_;
  // The two copies are counted separately by con_perdidas(), so one may be lost and the other
  // arrive.
  if (fallos_.repetir_pagina_cada > 0 && paginas_ % fallos_.repetir_pagina_cada == 0) {
    return {respuesta, respuesta};
  }
  return {std::move(respuesta)};
}

std::vector<Bytes> SimulatedLogger::lote(std::int64_t ptr, std::int64_t fin, int identificador, int paquetes) {
  const int medida = es_temp_hum() ? TAM_DATO_TEMP_HUM : TAM_DATO_TEMPERATURA;
  // At least 1, because the loop below advances by this amount.
  const std::int64_t por_fragmento =
      std::max<std::int64_t>(1, (MAX_PAQUETE - (7 + medida + 1 + TAM_CABECERA_PAQUETE_RAPIDO)) / tam_registro());
  const std::int64_t hasta = std::min(fin, static_cast<std::int64_t>(flash_.size()));
  // A start past the end gives 0 records, and the answer is then the batch end alone. The fragment
  // limit comes from one byte, so fragment numbers fit in theirs.
  const std::int64_t total = std::clamp<std::int64_t>(hasta - ptr, 0, paquetes * por_fragmento);
  std::vector<Bytes> fragmentos;
  Bytes muestras;
  // With 30 records to a fragment, 70 records go out as 30, 30 and 10.
  for (std::int64_t inicio = 0; inicio < total; inicio += por_fragmento) {
    const std::int64_t c = std::min(por_fragmento, total - inicio);
    Bytes datos = {static_cast<std::uint8_t>(identificador), static_cast<std::uint8_t>(fragmentos.size()),
                   static_cast<std::uint8_t>(c)};
    for (std::int64_t i = 0; i < c; ++i) {
      const Bytes& r = flash_[static_cast<std::size_t>(ptr + inicio + i)];
      datos.insert(datos.end(), r.begin(), r.end());
      // The CRC covers the records alone, in order and without fragment headers, so a restarted
      // batch does not change it.
      muestras.insert(muestras.end(), r.begin(), r.end());
    }
    fragmentos.push_back(paquete(ENVIAR_DATOS_RAPIDO, datos));
  }
  std::vector<Bytes> respuestas;
  if (fallos_.reiniciar_lote_tras && !reinicio_usado_ &&
      static_cast<std::size_t>(*fallos_.reiniciar_lote_tras) < fragmentos.size()) {
    // It took a sample in the middle of the batch and sends the batch again from fragment 0.
    reinicio_usado_ = true;
    // With a restart after 2 of 4 fragments, the sequence is 0, 1, 0, 1, 2, 3. A batch too short
    // for the restart leaves it pending for a later one.
    respuestas.insert(respuestas.end(), fragmentos.begin(), fragmentos.begin() + *fallos_.reiniciar_lote_tras);
  }
  respuestas.insert(respuestas.end(), fragmentos.begin(), fragmentos.end());
  std::uint32_t crc = crc32_de(muestras);
  if (fallos_.crc_erroneo == CrcFault::siempre || (fallos_.crc_erroneo == CrcFault::una_vez && !crc_erroneo_usado_)) {
    crc_erroneo_usado_ = true;
    // XOR with a nonzero constant always gives a value different from the right one.
    crc ^= 0x5A5A5A5AU;
  }
  // The batch end holds the identifier, start position, fragment count without restart repeats,
  // record count and CRC.
  Bytes fin_lote = {static_cast<std::uint8_t>(identificador)};
  append_dword(fin_lote, ptr);
  fin_lote.push_back(static_cast<std::uint8_t>(fragmentos.size()));
  append_word(fin_lote, total);
  append_dword(fin_lote, crc);
  respuestas.push_back(paquete(ENVIAR_FIN_DATOS_RAPIDO, fin_lote));
  return respuestas;
}

// The count runs on across calls and kinds of answer: with perder_cada at 3, two ACKs followed by
// a page lose the page.
std::vector<Bytes> SimulatedLogger::con_perdidas(std::vector<Bytes> respuestas) {
  std::vector<Bytes> quedan;
  for (Bytes& r : respuestas) {
    ++respuestas_;
    if (fallos_.perder_cada > 0 && respuestas_ % fallos_.perder_cada == 0) {
      continue;
    }
    quedan.push_back(std::move(r));
  }
  return quedan;
}

Bytes SimulatedLogger::registro(std::int64_t posicion) const {
  const std::lock_guard lock(mutex_);
  if (posicion < 0 || posicion >= static_cast<std::int64_t>(flash_.size())) {
    return {};
  }
  return flash_[static_cast<std::size_t>(posicion)];
}

std::int64_t SimulatedLogger::registros() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(flash_.size());
}

// The next position is the flash size, so after an erase the records begin again at position 0
// with the first time.
void SimulatedLogger::tomar_muestra() {
  const std::lock_guard lock(mutex_);
  flash_.push_back(registro_generado(static_cast<std::int64_t>(flash_.size())));
}

std::int64_t SimulatedLogger::umbral_alarma_temp_alta() const {
  const std::lock_guard lock(mutex_);
  return umbral_alta_;
}

std::int64_t SimulatedLogger::umbral_alarma_temp_baja() const {
  const std::lock_guard lock(mutex_);
  return umbral_baja_;
}

void SimulatedLogger::set_lectura_bat(std::int64_t lectura) {
  const std::lock_guard lock(mutex_);
  lectura_bat_ = lectura;
}

// Holds until paquete_configuracion() takes the next scripted value, if one is left.
void SimulatedLogger::set_temperatura_actual(std::int64_t raw) {
  const std::lock_guard lock(mutex_);
  temperatura_actual_ = raw;
}

std::vector<int> SimulatedLogger::comandos_recibidos() const {
  const std::lock_guard lock(mutex_);
  return comandos_;
}

std::optional<std::int64_t> SimulatedLogger::ultimo_timestamp() const {
  const std::lock_guard lock(mutex_);
  return ultimo_timestamp_;
}

int SimulatedLogger::borrados() const {
  const std::lock_guard lock(mutex_);
  return borrados_;
}

}  // namespace tarnel::sim
