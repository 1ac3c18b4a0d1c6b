#pragma once
// E-mail. For alarms, a channel of the outbox: each address of the settings'
// `destinatarios` (of `escalado` for an escalated alarm; none for the
// acknowledgement of an excursion, which the chats are told) is a recipient, and
// an attempt hands one message to the server for that address: subject the
// text's first line, body the text and the device's current state, its header
// naming the whole list. The server taking it is `entregado`; an address it
// refuses for good (5xx) is logged and `rechazado`; anything else (away, busy,
// too slow, a wrong password) is `reintentar`, and the outbox tries again. A
// wrong password is logged at most once an hour.
//
// With `resumen_diario` a worker of its own ("TarnelCorreo") also sends, once
// a day at that local time, a summary of every device; with `informe_mensual`,
// once the first day of a month has come, last month's PDF report of each
// device attached (through `InformesMensuales`, which the report module
// provides). It keeps what the server did not take, trying again after 30 s,
// doubling up to 30 min.
//
// Threads: `iniciar`, `reiniciar` and `parar` on one thread (the UI's); the
// channel's calls on the outbox's delivery thread, taking only the channel's
// own lock, briefly. The device's state is asked for (the store lock) with
// nothing held.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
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
#include "notify/CanalAvisos.h"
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
  // The settings as they are now apply. The calendar's messages that wait are
  // kept and go to the recipients they were queued for; the alarms in the
  // outbox go with the new settings, and are dropped (logged) while e-mail is off.
  void reiniciar();
  // Ends the worker (a transfer under way is abandoned) and waits for it.
  // The calendar's messages that had not gone are logged as lost.
  void parar();
  bool activo() const;

  // For the outbox. The channel must outlive the outbox's delivery threads.
  CanalAvisos canal();
  // A module gives the monthly PDF reports.
  bool informes_disponibles() const { return opciones_.informes != nullptr; }
  // The calendar's messages the server has not taken yet, the one being sent included.
  std::size_t pendientes() const;
  // Wakes the worker, which looks at the calendar at once.
  void despertar();
  // Times the worker has looked at the calendar (for tests).
  std::uint64_t revisiones() const { return revisiones_.load(); }

 private:
  // One of the calendar's messages, its body made when it is queued.
  struct Envio {
    std::string asunto;
    std::string cuerpo;
    std::vector<AdjuntoCorreo> adjuntos;
    std::int64_t hora = 0;
    std::string clave;  // of the Message-ID
    std::vector<std::string> para;           // the header's list
    std::vector<std::string> destinatarios;  // those still to take it
    double siguiente_intento = 0.0;
    double espera = REINTENTO_INICIAL_S;
    std::string ultimo_motivo;
  };

  std::vector<std::string> destinos(const Aviso& aviso) const;
  Entrega entregar(const std::string& direccion, const Aviso& aviso, const CanalAvisos::Cancelado& cancelado);
  // One line at most an hour for a wrong password; needs mutex_.
  void avisar_contrasena(const std::string& motivo);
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
  // Per alarm address, the reason of its last failure logged: one line per reason, not per attempt.
  std::map<std::string, std::string> ultimo_motivo_;
  std::atomic<std::uint64_t> revisiones_{0};
  // Worker only.
  std::optional<MarcasCorreo> marcas_;
  std::thread hilo_;
};

}  // namespace tarnel
