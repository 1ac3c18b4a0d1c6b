#pragma once
// The e-mail channel of the alarm fan-out: every alarm text to the settings'
// `destinatarios`, escalations to `escalado`, each as one message whose subject
// is the text's first line and whose body adds the device's current state.
// The fan-out's call only queues the message; a worker of its own
// ("TarnelCorreo") hands it to the server, and keeps what the server did not
// take, trying again after 30 s, doubling up to 30 min, until it is taken. A
// recipient the server refuses for good is logged once and dropped; a wrong
// password is logged at most once an hour (the message still waits).
//
// With `resumen_diario` the worker also sends, once a day at that local time,
// a summary of every device; with `informe_mensual`, once the first day of a
// month has come, last month's PDF report of each device attached (through
// `InformesMensuales`, which the report module provides).
//
// Threads: `iniciar`, `reiniciar` and `parar` on one thread (the UI's); the
// channel and `escalar` on any, taking only the channel's own lock, briefly.
// The worker asks for the device's state (the store lock) with nothing held.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/Mac.h"
#include "foundations/thread_names.h"
#include "notify/AjustesCorreo.h"
#include "notify/CalendarioCorreo.h"
#include "notify/ClienteSmtp.h"
#include "notify/DifusorAvisos.h"
#include "notify/MensajeCorreo.h"

namespace tarnel {

// Last month's PDF report of each device, for the monthly e-mails.
class InformesMensuales {
 public:
  struct Informe {
    std::string dispositivo;  // its name, for the subject
    AdjuntoCorreo pdf;
  };
  virtual ~InformesMensuales() = default;
  // The reports of the month (`mes` 1 … 12) of every device that has samples
  // in it. Runs on the mail worker; may take the store lock. Throws on failure.
  virtual std::vector<Informe> informes(int anio, int mes) = 0;
};

struct OpcionesCanalCorreo {
  // "correo.json".
  std::filesystem::path ruta_ajustes;
  // Default: default_secret_store().
  std::shared_ptr<SecretStore> secretos;
  // The back-off's pauses and the password warning's hour. Default: system_clock().
  std::shared_ptr<Clock> reloj;
  LogFn log;
  // The device's state for the body, asked on the worker. Default: none.
  std::function<std::string(const Mac&)> estado;
  // The daily summary's body at `ahora` (Unix seconds), asked on the worker. Default: none.
  std::function<std::string(std::int64_t ahora)> resumen;
  // Default: none (the monthly e-mail is logged as not available).
  std::shared_ptr<InformesMensuales> informes;
  // Where what the calendar sent is kept. Default: "correo_estado.json" beside the settings.
  std::filesystem::path ruta_estado;
  double espera_conexion_s = ClienteSmtp::ESPERA_CONEXION_S;
  double espera_total_s = ClienteSmtp::ESPERA_TOTAL_S;
};

class CanalCorreo {
 public:
  static constexpr double REINTENTO_INICIAL_S = 30.0;
  static constexpr double REINTENTO_MAXIMO_S = 1800.0;
  static constexpr double AVISO_CONTRASENA_S = 3600.0;

  explicit CanalCorreo(OpcionesCanalCorreo opciones);
  ~CanalCorreo();
  CanalCorreo(const CanalCorreo&) = delete;
  CanalCorreo& operator=(const CanalCorreo&) = delete;

  // Reads the settings and starts the worker when they turn e-mail on. A file
  // that cannot be read is logged and counts as off; it is left as it is.
  void iniciar();
  // The settings as they are now apply; what waits is kept and goes to the
  // recipients it was queued for.
  void reiniciar();
  // Ends the worker (a transfer under way is abandoned) and waits for it.
  // What had not gone is logged as lost.
  void parar();
  bool activo() const;

  // For the fan-out: queues the alarm for `destinatarios`.
  DifusorAvisos::Canal canal();
  // Queues an escalated alarm for `escalado`; nothing when the list is empty
  // or e-mail is off.
  void escalar(const Aviso& aviso);
  // A module gives the monthly PDF reports.
  bool informes_disponibles() const { return opciones_.informes != nullptr; }
  // Messages the server has not taken yet, the one being sent included.
  std::size_t pendientes() const;

 private:
  struct Envio {
    // The alarm it carries, whose body is made at the first attempt; none for
    // the calendar's messages, whose body is made when they are queued.
    std::optional<Aviso> aviso;
    std::string asunto;
    std::optional<std::string> cuerpo;
    std::vector<AdjuntoCorreo> adjuntos;
    std::int64_t hora = 0;
    std::string clave;  // of the Message-ID
    std::vector<std::string> para;           // the header's list
    std::vector<std::string> destinatarios;  // those still to take it
    double siguiente_intento = 0.0;
    double espera = REINTENTO_INICIAL_S;
    std::string ultimo_motivo;
  };

  void encolar(const Aviso& aviso, bool escalado);
  void encolar(Envio envio);
  // Queues what the calendar says is due, and notes it as sent.
  void revisar_calendario();
  void leer_ajustes();
  void arrancar_hilo();
  void parar_hilo();
  void trabajar();
  void intentar(Envio& envio, const AjustesCorreo& ajustes);

  OpcionesCanalCorreo opciones_;
  mutable std::mutex mutex_;
  std::condition_variable despertar_;
  std::optional<AjustesCorreo> ajustes_;  // none while off
  std::deque<Envio> cola_;
  std::size_t en_curso_ = 0;  // taken out of the queue while the worker sends it
  std::atomic<bool> parando_ = false;
  std::optional<double> ultimo_aviso_contrasena_;
  // Worker only.
  std::optional<MarcasCorreo> marcas_;
  std::thread hilo_;
};

}  // namespace tarnel
