#pragma once
// Someone answers for every excursion. Gives each excursion its number as the
// alarms see it (the check-ins' one from their first reading beyond, the
// record's rows as they are stored) and puts it on every message about it;
// takes acknowledgements, from the bot or the window, with who and what was
// done: stored with an entry in the audit trail (in one transaction), and told
// to the other subscribed chats and the broker; and escalates, once, an
// excursion nobody acknowledged within its device's `escalar_min` of its first
// message (as they stood at that message, and only while they are not 0).
//
// Threads: the alarm service numbers under its own lock, which it takes
// before the store lock; acknowledgements come from the polling thread and the
// user-interface thread; escalation runs on "TarnelEscalado" every 30 s. Here
// only the store lock is taken, for short reads of a device's name and
// thresholds, besides a lock of its own over the first messages' places on the
// monotonic clock (a pass holds it across its read of what is due); the outbox
// is given messages with no lock held. Every
// database access is one short transaction. The numbering never throws: a
// database that refuses it is logged, and the alarms go out without numbers.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "alarms/AlmacenAlarmas.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/EstadoAlarmas.h"
#include "alarms/HistorialUmbrales.h"
#include "audit/RegistroAuditoria.h"
#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "notify/DifusorAvisos.h"
#include "notify/ReconocimientosBot.h"

namespace tarnel {

class MapaStore;

class ServicioReconocimientos {
 public:
  static constexpr int SEGUNDOS_ENTRE_ESCALADOS = 30;
  // Excursions one "/pendientes" answer lists; the rest are counted.
  static constexpr std::size_t PENDIENTES_POR_MENSAJE = 20;

  ServicioReconocimientos(MapaStore& store, DifusorAvisos& avisos, std::shared_ptr<Clock> reloj, LogFn log);
  ~ServicioReconocimientos();
  ServicioReconocimientos(const ServicioReconocimientos&) = delete;
  ServicioReconocimientos& operator=(const ServicioReconocimientos&) = delete;

  // Where acknowledgements and escalations are noted; before the first one.
  void auditar_en(std::shared_ptr<const RegistroAuditoria> registro);

  // ---- numbering, asked by the alarm service -------------------------------------------
  void crear_tablas() const;
  // One check-in moved the live state from `antes` to `despues` and decided
  // `avisos`: the check-ins' excursion and sensor run are numbered and their
  // view kept, and each alarm about them carries its number.
  void numerar_en_vivo(const Mac& mac, const EstadoAlarmas& antes, const EstadoAlarmas& despues,
                       std::vector<Aviso>& avisos) const;
  // Someone answered for the check-ins' excursion, or their run of codes, of this state.
  bool reconocida_en_vivo(const Mac& mac, const EstadoAlarmas& estado, ClaseExcursion clase) const;
  // The record's rows as just stored; with `todas`, every row of the record.
  void numerar_excursiones(const Mac& mac, std::span<const ExcursionGuardada> filas, bool todas) const;
  void numerar_rachas(const Mac& mac, std::span<const RachaGuardada> filas, bool todas) const;
  // A message about a row of the record carries its number.
  void numerar_aviso(Aviso& aviso, ClaseExcursion clase, std::int64_t fila) const;
  // A logger whose flash was erased starts a new record.
  void olvidar(const Mac& mac) const;

  // ---- acknowledging ---------------------------------------------------------------------
  struct Resultado {
    bool reconocida = false;
    std::string texto;  // the confirmation, or why not
  };
  // Why excursion `numero` cannot be acknowledged (there is none, it already is), or nothing.
  std::optional<std::string> impedimento(std::int64_t numero) const;
  // Stores it, at the time it is now, with its audit entry and tells it;
  // `chat_origen`: the Telegram chat it came from.
  Resultado reconocer(std::int64_t numero, Reconocimiento reconocimiento,
                      std::optional<std::int64_t> chat_origen = std::nullopt);
  // The bot's commands, for TelegramOpciones::reconocimientos.
  ReconocimientosBot bot();
  // The answer to "/pendientes": what nobody answered for yet, all devices.
  std::vector<std::string> textos_pendientes() const;
  // The device's excursions for the window, by start.
  std::vector<ExcursionNumerada> excursiones(const Mac& mac) const;

  // ---- escalation ------------------------------------------------------------------------
  // Sends what is due now; the escalation thread runs it every 30 s.
  void comprobar_escalado();
  // Starts the escalation thread unless it runs; the first check runs at once.
  void iniciar();
  // Ends it and waits for it, within about a second.
  void parar();

  const AlmacenReconocimientos& almacen() const { return _almacen; }

 private:
  // The device's name (its identifier once deleted) and current thresholds.
  struct Dispositivo {
    std::string nombre;
    std::int64_t alta = 0;
    std::int64_t baja = 0;
  };
  Dispositivo dispositivo(const Mac& mac) const;
  std::optional<std::int64_t> numerar_vivo(const Mac& mac, ClaseExcursion clase, const TramoExcursion& tramo,
                                           std::optional<std::int64_t> umbral) const;
  void anotar_avisos(std::span<const Aviso> avisos) const;
  // Runs `paso`, logging a failure as "no se pudo {que}".
  template <typename F>
  bool protegido(const char* que, F&& paso) const;
  // The trail's entry in the caller's transaction; nothing without a trail.
  void anotar_en(SQLite::Database& bd, const AutorAuditoria& autor, std::string_view accion, const Mac& mac,
                 const std::string& detalle, const std::string& motivo) const;
  void bucle();

  MapaStore& _store;
  DifusorAvisos& _avisos;
  std::shared_ptr<Clock> _reloj;
  LogFn _log;
  AlmacenReconocimientos _almacen;
  AlmacenAlarmas _alarmas;
  HistorialUmbrales _historial;
  std::shared_ptr<const RegistroAuditoria> _auditoria;
  // The last failure logged of each step, until it succeeds.
  mutable std::mutex _fallos_mutex;
  mutable std::map<std::string, std::string> _fallos;

  // Where each first message still to escalate lies on the monotonic clock:
  // placed once, when it is noted or (from an earlier run) at the first pass
  // that reads it, so that the minutes are counted there whatever is done to
  // the wall clock meanwhile.
  struct PrimerAviso {
    std::int64_t hora = 0;  // as stored
    double monotono = 0;
  };
  mutable std::mutex _primeros_mutex;
  mutable std::map<std::int64_t, PrimerAviso> _primeros;

  // Serialises escalation passes (the thread's and a test's).
  std::mutex _escalado_mutex;
  std::mutex _hilo_mutex;
  std::atomic<bool> _en_marcha{false};
  std::thread _hilo;
};

}  // namespace tarnel
