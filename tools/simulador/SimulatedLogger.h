#pragma once
// One battery logger as the program meets it through the receiver: an
// identifier, a type, a protocol mark, a battery reading and alarm thresholds,
// and a flash of generated sample records. It answers the program's commands
// as the firmware does: the time set (129) and the configuration update (128,
// whose thresholds it adopts) with an ACK; page requests (130) with pages (V1:
// records from the position asked for; V2: the 4-byte position first; an empty
// page past the end); fast batch requests (132) with fragments and a batch end
// carrying the CRC-32; the erase (131) by emptying its flash. Fault knobs make
// it lose answers, corrupt CRCs, repeat pages, answer V2 requests with another
// position, restart batches and put noise between its frames. Thread-safe: the receiver's thread asks for
// answers while a test presses buttons and reads what the logger saw.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"

namespace tarnel::sim {

enum class LoggerKind { temperatura, temp_hum };
enum class CrcFault { nunca, una_vez, siempre };

struct LoggerFaults {
  int perder_cada = 0;                     // every k-th answer packet is lost (0: none)
  CrcFault crc_erroneo = CrcFault::nunca;  // batch ends with a wrong CRC-32
  int repetir_pagina_cada = 0;             // every k-th page is sent twice
  int posicion_v2_erronea = 0;             // the next n V2 pages name another position
  std::optional<int> reiniciar_lote_tras;  // once: after that many fragments the batch starts again at 0
  bool basura = false;                     // noise before each of its frames (LoggerNetwork)
};

// Records the flash holds beyond the usual 18–22 °C: `registros` positions from
// `desde`, at `temperatura` (raw) plus a small wave of up to 0.5 °C; a sensor
// diagnostic code (32752..32767) as it is, a run of that code.
struct ExcursionSimulada {
  std::int64_t desde = 0;
  std::int64_t registros = 0;
  std::int64_t temperatura = 0;
};

struct LoggerOptions {
  Mac mac;
  LoggerKind tipo = LoggerKind::temperatura;
  std::int64_t reservado = 0;  // 0 page protocol V1, 2 V2, 45050 FeasyCom module (V1)
  std::int64_t lectura_bat = 200;
  std::int64_t umbral_alarma_temp_alta = 3840;  // raw, 30.0 °C
  std::int64_t umbral_alarma_temp_baja = 0;
  std::int64_t diagnostico_flash = 0;  // metadata pointer, logged by the program when not 0
  std::int64_t registros = 0;
  bool registro_arranque = true;              // position 0 is the firmware's start-up record
  std::vector<std::int64_t> marcas_periodo;   // positions that hold a new-period mark
  bool rapido = false;                        // answers fast batch requests
  int registros_por_pagina = 16;              // at most; a page always fits a 248-byte packet
  std::int64_t primer_instante = 1742216400;  // time of position 0 (17/03/2025 14:00 in Madrid)
  int intervalo_segundos = 60;
  // The lowest temperature of the generated records, raw: they run through 4 °C above it.
  std::int64_t temperatura_base = 2304;    // 18.0 °C
  std::int64_t temperatura_actual = 2816;  // the live measurement, raw (22.0 °C)
  // The live measurement of each later check-in (regular configuration
  // packet), in order, raw or a diagnostic code; the last one stays.
  std::vector<std::int64_t> temperaturas_en_vivo;
  std::int64_t humedad_actual = 4567;      // raw (45.67 %), temperature-and-humidity loggers
  std::vector<ExcursionSimulada> excursiones;
  LoggerFaults fallos;
};

class SimulatedLogger {
 public:
  explicit SimulatedLogger(LoggerOptions options);

  const Mac& mac() const { return mac_; }
  bool es_temp_hum() const { return tipo_ == LoggerKind::temp_hum; }
  int tam_registro() const;
  const LoggerFaults& fallos() const { return fallos_; }

  // The pairing packet (112), sent when the button is pressed.
  Bytes paquete_vinculacion() const;
  // The regular configuration packet (113) of an idle logger, its check-in:
  // with the next scripted live temperature, if any.
  Bytes paquete_configuracion();
  // The logger's answers to one packet of the program (none when it is not for
  // this logger, is damaged or asks for nothing), after the fault knobs.
  std::vector<Bytes> atender(const Bytes& paquete);

  // The record at a flash position, as the flash holds it.
  Bytes registro(std::int64_t posicion) const;
  std::int64_t registros() const;
  // Writes one more record, as a logger does at its sampling interval.
  void tomar_muestra();

  std::int64_t umbral_alarma_temp_alta() const;
  std::int64_t umbral_alarma_temp_baja() const;
  void set_lectura_bat(std::int64_t lectura);
  void set_temperatura_actual(std::int64_t raw);
  // The program's commands in the order they came (command codes).
  std::vector<int> comandos_recibidos() const;
  std::optional<std::int64_t> ultimo_timestamp() const;
  int borrados() const;

 private:
  Bytes registro_generado(std::int64_t posicion) const;
  Bytes paquete(std::uint8_t comando, ByteView datos) const;
  Bytes paquete_config(std::uint8_t comando) const;
  std::vector<Bytes> pagina(std::int64_t ptr);
  std::vector<Bytes> lote(std::int64_t ptr, std::int64_t fin, int identificador, int paquetes);
  std::vector<Bytes> con_perdidas(std::vector<Bytes> respuestas);

  const Mac mac_;
  const LoggerKind tipo_;
  const std::int64_t reservado_;
  const std::int64_t diagnostico_flash_;
  const bool rapido_;
  const int registros_por_pagina_;
  const std::int64_t primer_instante_;
  const int intervalo_segundos_;
  const std::int64_t temperatura_base_;
  const std::int64_t humedad_actual_;
  const std::vector<ExcursionSimulada> excursiones_;
  const LoggerFaults fallos_;

  mutable std::mutex mutex_;
  std::vector<Bytes> flash_;
  std::int64_t lectura_bat_;
  std::int64_t umbral_alta_;
  std::int64_t umbral_baja_;
  std::int64_t temperatura_actual_;
  std::vector<std::int64_t> temperaturas_en_vivo_;
  std::size_t siguiente_en_vivo_ = 0;
  std::vector<int> comandos_;
  std::optional<std::int64_t> ultimo_timestamp_;
  int borrados_ = 0;
  int respuestas_ = 0;
  int paginas_ = 0;
  int posiciones_v2_erroneas_;
  bool crc_erroneo_usado_ = false;
  bool reinicio_usado_ = false;
};

}  // namespace tarnel::sim
