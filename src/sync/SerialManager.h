#pragma once
// The application's one SerialManager: the receiver link (ReceiverLink, its
// link half) and the synchronisation of loggers behind it. Every packet of the
// current connection arrives at process_packet; a configuration packet pairs
// or refreshes a logger and reserves the one sync session; the logger's ACK
// starts the download of the flash positions not yet held, page by page or in
// fast batches validated by CRC-32; the watchdog step repeats or abandons
// unanswered requests.
//
// Locks, in the only order in which they nest: the connection's _packet_lock
// (held while a packet is handled) -> _sync_lock (the session, the fast batch
// state, the recent pages, the progress record) -> the store's lock (every
// device access and database write). Nothing here writes to the connection or
// talks to Telegram while it holds the store's lock: a failed write takes
// _sync_lock to declare the connection dead.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "alarms/ServicioAlarmas.h"
#include "audit/RegistroAuditoria.h"
#include "foundations/Clock.h"
#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"
#include "foundations/thread_names.h"
#include "link/PortInfo.h"
#include "link/ReceiverLink.h"
#include "link/SerialConnection.h"
#include "link/SyncHooks.h"
#include "storage/ErrorAlmacen.h"
#include "storage/MapaStore.h"
#include "sync/AcumuladorLoteRapido.h"
#include "sync/ColaEspera.h"
#include "sync/EstadoSincronizacion.h"
#include "sync/PaginasRecientes.h"
#include "sync/RegistroProgreso.h"
#include "sync/SesionSincronizacion.h"

namespace tarnel {

class DifusorAvisos;
class InactivityMonitor;
class TelegramClient;

class SerialManager final : public SyncHooks, public EstadoSincronizacion {
 public:
  SerialManager(MapaStore& store, TelegramClient& telegram, DifusorAvisos& avisos, InactivityMonitor& inactivity,
                LogFn log, std::function<void()> refresh_ui, std::function<void(bool)> receiver_state,
                PortEnumerator enumerator, std::shared_ptr<Clock> clock,
                std::shared_ptr<PortChangeMonitor> port_monitor = nullptr);
  ~SerialManager() override;
  SerialManager(const SerialManager&) = delete;
  SerialManager& operator=(const SerialManager&) = delete;

  // Starts the scan thread "TarnelSerialScan"; nothing when it runs.
  void start();
  // Ends the session, closes the connection and reports the receiver gone.
  void stop();
  // The current connection, or null.
  std::shared_ptr<SerialConnection> conn() const;
  // The link half, for tests and benchmarks that drive the scan by hand.
  ReceiverLink& receptor() { return _link; }
  // When to alarm: fed with every check-in, stored block and finished download.
  ServicioAlarmas& alarmas() { return _alarmas; }

  // SyncHooks: one packet of the current connection; bad packets are dropped.
  void process_packet(const Bytes& buffer) override;
  bool b_sincronizando() const override;
  // One watchdog step; the scan thread runs it every 0.05 s while a session is held.
  void _vigilar_sincronizacion() override;
  // Ends the session (the progress record, the recent pages and the fast-mode sets stay).
  void _reset_sync_state() override;

  // EstadoSincronizacion.
  bool modo_solicitud_rapida() const override;
  bool sync_sesion_activa() const override;
  ProgresoSincronizacion obtener_progreso_sincronizacion() const override;
  std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const override;
  std::optional<double> obtener_estimacion_sincronizacion() const override;
  void olvidar_paginas_recientes(const Mac& mac) override;

  // The session rules.
  int _bytes_medida_cabecera(const Bytes& buffer, int comando, const Mac& mac) const;
  bool _ignorar_por_sesion_ajena(const Mac& mac, std::string_view tipo);
  bool _reservar_sesion(const Mac& mac);

  // The commands sent to a logger, through the current connection.
  void enviar_timestamp(const Mac& mac);
  void enviar_configuracion(const Mac& mac);
  void enviar_borrar_flash(const Mac& mac);
  bool enviar_solicitud_datos(const Mac& mac, std::int64_t ptr, bool es_reintento = false);
  bool enviar_solicitud_lote_rapido(const Mac& mac, std::int64_t ptr, bool es_reintento = false);

  // A copy of the session fields, and whether a logger is in the two fast-mode sets.
  SesionSincronizacion::Foto sesion() const;
  bool rapido_confirmado(const Mac& mac) const;
  bool rapido_no_disponible(const Mac& mac) const;
  // Where pairings, the clock set by a pairing packet and erased memories are
  // noted. Set while wiring, before start.
  void auditar_en(std::shared_ptr<const RegistroAuditoria> registro) { _auditoria = std::move(registro); }

  // Runs, under _sync_lock and without the store's lock, between the store
  // check of a page or batch and its storing: tests delete the device there.
  void antes_de_guardar_bloque(std::function<void()> accion);

 private:
  // Handlers, by command.
  void _process_config(int comando, const Mac& mac, const Bytes& buffer, std::size_t pos_datos, std::int64_t temp,
                       std::int64_t humedad, int bytes_medida);
  // A check-in while another logger holds the session: it waits its turn.
  void _poner_en_espera(const Mac& mac, bool vinculacion);
  // With the session free, the next waiting logger gets it and its time set;
  // called when a packet has been handled and after each watchdog step.
  void _servir_en_espera();
  void _process_ack(const Mac& mac);
  void _process_data(const Mac& mac, const Bytes& buffer, std::size_t pos_datos, std::int64_t tam_datos);
  void _process_fast_data(const Mac& mac, const Bytes& buffer, std::size_t pos_datos, std::int64_t tam_datos);
  void _process_fast_end(const Mac& mac, const Bytes& buffer, std::size_t pos_datos, std::int64_t tam_datos);

  // The pieces below run under _sync_lock.
  bool _solicitar_datos_desde(const Mac& mac, std::int64_t ptr);
  void _reintentar_posicion_esperada(const Mac& mac, const std::string& motivo);
  void _reintentar_lote_rapido(const Mac& mac, const std::string& motivo);
  void _descartar_lote_rapido();
  // The watchdog's decision and its action, under _sync_lock.
  void _paso_vigilancia();
  // How a stored logger's sample records are laid out, read under the store's lock.
  struct FormatoRegistros {
    bool v2 = false;       // pages start with their flash position
    int bloque = 0;        // record size in bytes
    bool humedad = false;  // records carry a humidity
  };
  std::optional<FormatoRegistros> _formato_registros(const Mac& mac) const;
  // After a stored block: the next request from `siguiente`, or the end of the download.
  void _seguir_descarga(const Mac& mac, std::int64_t siguiente, std::int64_t fin);
  struct BloqueGuardado {
    std::int64_t primera = 0;  // the block's positions: primera … primera + cuantas − 1
    std::int64_t cuantas = 0;
    std::int64_t siguiente = 0;  // first position not held, capped at the end of the download
    std::int64_t en_arbol = 0;   // samples the device holds now
  };
  // Adds the decoded records at `primera` + i, writes them and stops the wait.
  // Nothing when the store no longer holds the logger, or when the database
  // refuses the block (its samples are taken out again): the session is then
  // ended, with a log line.
  std::optional<BloqueGuardado> _guardar_bloque(const Mac& mac, ByteView muestras, int bloque, bool humedad,
                                                std::int64_t primera, std::int64_t fin);
  // The session holder is no longer stored: nothing left to download for it.
  void _liberar_sesion_sin_dispositivo(const Mac& mac);
  std::optional<std::int64_t> _buscar_pagina_duplicada(const Mac& mac, ByteView pagina) const;
  void _recordar_pagina(const Mac& mac, std::int64_t posicion, ByteView pagina);
  void _iniciar_progreso_sincronizacion(const Mac& mac, std::int64_t posicion_recibida, std::int64_t posicion_final);
  void _actualizar_progreso_validado(std::int64_t siguiente, std::int64_t muestras_transferidas);
  void _finalizar_progreso_sincronizacion(const Mac& mac);
  // "Ultima sincronizacion\n" + the last sync time; needs the store's lock.
  static void _marcar_estado_sincronizado(Dispositivo& dispositivo);
  // Declares the current connection dead (the reason gets ". Se reiniciara la conexion.").
  void _conexion_muerta(const std::string& motivo);
  // Sends a built packet; false without a connection or when the write failed.
  bool _enviar(const Bytes& paquete);
  // The time sent, or nothing without a connection.
  std::optional<std::int64_t> _enviar_timestamp(const Mac& mac);
  // An audit entry from the engine; a failure to write it is logged. No lock held.
  void _anotar(std::string_view accion, const Mac& mac, const std::string& detalle);

  // A write the database refused while a packet was handled: logged as what
  // it is, never as a fault of the receiver, whose connection stays.
  void _error_almacen(std::string_view que, const Mac& mac, const ErrorAlmacen& error);
  // Runs `escritura`; false, after _error_almacen, when the database refuses it.
  template <typename Escritura>
  bool _guardando(std::string_view que, const Mac& mac, Escritura&& escritura);

  void log(const std::string& texto) const;
  void refresh_ui() const;
  double ahora() const { return _clock->monotonic(); }

  MapaStore& store;
  TelegramClient& telegram;
  DifusorAvisos& avisos;
  InactivityMonitor& inactivity;
  LogFn _log;
  std::function<void()> _refresh_ui;
  std::shared_ptr<Clock> _clock;
  ServicioAlarmas _alarmas;

  mutable std::recursive_mutex _sync_lock;
  SesionSincronizacion _sesion;
  RegistroProgreso _progreso;
  PaginasRecientes _paginas_recientes;
  ColaEspera _en_espera;
  AcumuladorLoteRapido _lote;
  int _contador_identificador_lote = 0;
  std::set<std::uint64_t> _rapido_confirmado;
  std::set<std::uint64_t> _rapido_no_disponible;
  // Fast requests of loggers never seen answering one that went unanswered in
  // earlier sessions (their next check-in came first).
  std::map<std::uint64_t, int> _rapido_sin_respuesta;
  std::function<void()> _antes_de_guardar_bloque;
  std::shared_ptr<const RegistroAuditoria> _auditoria;

  // Last: destroyed first, so that its threads are gone before what they use.
  ReceiverLink _link;
};

}  // namespace tarnel
