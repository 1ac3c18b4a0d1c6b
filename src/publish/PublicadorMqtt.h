#pragma once
// Mirrors the store onto an MQTT broker: availability, each logger's estado
// (retained, ahead of everything else), every sample held in position order
// in batches of at most 500, alarms, and Home Assistant's discovery configs.
// A sample is only counted as delivered when the broker acknowledged its
// batch, and that mark is kept in the store's database often enough that a
// kill repeats at most the batches in flight and two more per device: after
// an outage, a restart or a kill publishing resumes from it, so every sample
// reaches the broker at least once and in order.
//
// Every lost connection waits before the next attempt, 0.5 s doubling to
// 30 s; only a connection that held for 10 s starts the pause again from
// 0.5 s. A connection lost soon after a batch went out halves that device's
// batches (a broker that drops messages above its size); with MQTT 5 the
// broker's own limit is kept from the start. Another installation with the
// same instance name is told apart by the session it names in its
// availability messages, and logged once.
//
// Threads: the store observer and the alarm channel only record what changed
// and wake "TarnelMqtt"; that thread reads batches in short steps under the
// store lock and never holds it across a network call. It takes no other lock
// of the program.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "notify/CanalAvisos.h"
#include "publish/AjustesMqtt.h"
#include "publish/ClienteMqtt.h"
#include "publish/EsperaReconexion.h"
#include "publish/RegistroPublicadas.h"
#include "publish/cargas_mqtt.h"
#include "storage/MapaStore.h"

namespace tarnel {

struct OpcionesPublicador {
  std::shared_ptr<Clock> reloj;
  LogFn log;
  // Availability and its last will: off for a one-off load beside a running Tarnel.
  bool disponibilidad = true;
  std::size_t muestras_por_mensaje = 500;
  std::size_t lotes_en_vuelo = 16;
  int espera_conexion_ms = 10000;
  // MQTT 5 first; 3.1.1 from the start for a broker known to speak only that
  // (a broker that refuses 5 is asked again in 3.1.1 anyway).
  bool mqtt5 = true;
  // Marks and the session kept in memory: nothing is written into the data
  // folder (a one-off load of its history, from position 0).
  bool sin_escribir = false;
};

class PublicadorMqtt {
 public:
  PublicadorMqtt(MapaStore& store, AjustesMqtt ajustes, OpcionesPublicador opciones = {});
  ~PublicadorMqtt();
  PublicadorMqtt(const PublicadorMqtt&) = delete;
  PublicadorMqtt& operator=(const PublicadorMqtt&) = delete;

  // For MapaStore::observar, set before the store's other threads start.
  ObservadorStore observador();
  // The outbox's channel: an alarm's recipient is its topic (its logger's, or
  // the installation's), and an attempt publishes it with QoS 1 and returns
  // `entregado` once the broker acknowledged it, `reintentar` when there is no
  // connection within the wait, it is lost or stopped, or no PUBACK comes. It
  // may outlive the publisher (it then says `reintentar`).
  CanalAvisos canal_avisos();

  // Starts "TarnelMqtt", which connects, reconnects with back-off and publishes.
  void start();
  // "offline" and a clean close, then the thread ends.
  void stop();

  // The heads of a seal, published retained on {p}/{instancia}/cadena once
  // connected (and again at each connection); the newest replaces any older.
  void publicar_cadena(std::string carga);

  // On the caller's thread: one connection, everything the store holds, and
  // back once the broker acknowledged it all. Throws ErrorMqtt.
  void publicar_todo();

  bool conectado() const { return conectado_.load(); }
  // Why the last attempt or connection failed, in Spanish; empty while connected or before any.
  std::string motivo_sin_conexion() const;
  // The highest position of the device the broker acknowledged, once the publisher has read its mark.
  std::optional<std::int64_t> confirmada_hasta(const Mac& mac) const;
  // Samples acknowledged since construction (for the benchmark and the exporter).
  std::int64_t muestras_confirmadas() const { return confirmadas_.load(); }

 private:
  struct Lote {
    int mid;
    std::int64_t ultima;
    std::size_t muestras;
    std::size_t bytes;
    std::uint64_t orden;  // of sending, across devices
    bool confirmado = false;
  };
  struct Seguimiento {
    std::int64_t marca = -1;       // as stored
    std::int64_t confirmada = -1;  // acknowledged, to be stored
    std::int64_t cursor = 0;       // next position to read
    bool marca_leida = false;
    bool estado_pendiente = true;
    bool muestras_pendientes = true;
    std::deque<Lote> en_vuelo;
    std::string configuracion_ha;
    // Samples per batch for this device: halved by a broker that drops large
    // messages, or fitted to its stated limit.
    std::size_t limite = 0;
    // The smallest batch (bytes) a broker dropped, until a smaller one is taken: then logged once.
    std::optional<std::size_t> rechazado_bytes;
    // Batches acknowledged since the mark was last stored.
    int sin_guardar = 0;
    // The interval between its check-ins as kept, for how long Home
    // Assistant may show its last value.
    std::optional<std::int64_t> intervalo_checkin;
    bool intervalo_leido = false;
  };
  // One alarm on its way to the broker; its state is guarded by the shared lock.
  struct AvisoMqtt {
    enum class Estado { esperando, en_vuelo, confirmado, rechazado, fallido, abandonado };
    std::string tema;
    std::string carga;
    Estado estado = Estado::esperando;
  };
  struct Buzon {
    std::set<Mac> estados;
    std::map<Mac, std::int64_t> muestras;  // lowest `desde` seen
    std::set<Mac> reiniciados;
    std::vector<Mac> retirados;
    std::deque<std::shared_ptr<AvisoMqtt>> avisos;
    std::optional<std::string> cadena;
  };

  void bucle();
  void conectar();
  void al_conectar();
  // Takes the connection down (`motivo` logged, `motivo_corto` for the
  // window); true when it had held (10 s or more).
  bool perder_conexion(const std::string& motivo, const std::string& motivo_corto);
  // A connection lost soon after a batch went out: the oldest unacknowledged batch was too big.
  void reducir_lote_rechazado();
  // One round of work; true when something was sent.
  bool trabajar();
  // Sends what is due and serves the network once; throws ErrorMqtt when the connection is lost.
  void ronda();
  void recoger_buzon();
  void publicar_otro(const std::string& tema, const std::string& carga, bool retenido);
  void soltar_en_vuelo(Seguimiento& s);
  bool publicar_estado(const Mac& mac, Seguimiento& s);
  bool publicar_lote(const Mac& mac, Seguimiento& s);
  void al_confirmar(int mid);
  void al_rechazar(int mid, const std::string& motivo);
  void al_recibir(const std::string& tema, std::string_view carga, const std::optional<std::string>& sesion);
  // The alarms not acknowledged (queued or in flight) fail: their senders try again.
  void fallar_avisos();
  // `ya`: now; else once the interval has passed or a device has two batches acknowledged and not stored.
  void guardar_marcas(bool ya);
  bool ocupado() const;
  std::size_t lotes_en_vuelo() const;
  void esperar_s(double segundos);
  bool parando() const;
  void anotar_motivo(const std::string& motivo);
  void anotar_confirmada(const Mac& mac, std::int64_t posicion);
  // Empties the retained topics this installation published that the
  // settings and the devices no longer ask for (another prefix or instance,
  // Home Assistant turned off, a device gone while MQTT was off).
  void vaciar_retenidos_sobrantes();
  // Keeps the interval the model saw between the last two check-ins.
  void anotar_intervalo(const Mac& mac, Seguimiento& s, std::optional<std::int64_t> visto);

  MapaStore& store_;
  AjustesMqtt ajustes_;
  OpcionesPublicador opciones_;
  TemasMqtt temas_;
  RegistroPublicadas registro_;

  // What the observer and the alarm channel record, behind the innermost
  // lock. Shared with them, so that one called after the publisher has gone
  // (a thread ending late) records into nothing harmful.
  struct Compartido {
    std::mutex mutex;
    std::condition_variable despertar;
    Buzon buzon;
    // Per device, the next position the publishing thread reads, set under the
    // store's lock as it reads: a write from there up is news, not a rewrite of
    // what went out, and must not send the batches in flight again.
    std::map<Mac, std::int64_t> leido_hasta;
    bool parar = false;
    // Wakes the alarm senders waiting for their acknowledgement.
    std::condition_variable confirmacion;
  };
  static void al_cambiar(Compartido& c, const CambioStore& cambio);
  // How long an alarm's sender waits for the connection and the PUBACK.
  static constexpr double ESPERA_CONFIRMACION_S = 10.0;
  std::shared_ptr<Compartido> compartido_ = std::make_shared<Compartido>();

  // Owned by the publishing thread alone.
  std::unique_ptr<ClienteMqtt> cliente_;
  std::map<Mac, Seguimiento> seguimiento_;
  std::unordered_map<int, Mac> lote_de_mid_;
  // Retained and alarm messages not yet acknowledged.
  std::set<int> otros_en_vuelo_;
  std::set<Mac> marcas_por_guardar_;
  std::deque<std::shared_ptr<AvisoMqtt>> avisos_;
  std::map<int, std::shared_ptr<AvisoMqtt>> avisos_en_vuelo_;
  std::deque<Mac> retiros_;
  // The last seal's heads, and whether they still have to go out.
  std::string cadena_;
  bool cadena_pendiente_ = false;
  EsperaReconexion espera_;
  std::string ultimo_error_;
  double proxima_escritura_marcas_ = 0.0;
  bool mqtt5_ = true;
  double conectado_desde_ = 0.0;
  // The last connection was lost within 10 s of being made.
  bool perdida_breve_ = false;
  // Another installation with this instance name was logged.
  bool otra_instalacion_avisada_ = false;
  std::uint64_t envios_ = 0;
  // A batch the broker refused in its acknowledgement (MQTT 5).
  std::optional<std::string> lote_rechazado_;
  std::set<std::string> temas_rechazados_;
  std::string sesion_;
  OrigenMqtt origen_;
  // The discovery config topics this connection listens on, to see another
  // instance's config of the same logger.
  std::map<std::string, Mac> temas_configuracion_;
  std::set<Mac> otra_instancia_avisada_;

  // What the window asks from its own thread.
  mutable std::mutex estado_mutex_;
  std::string motivo_;
  std::map<Mac, std::int64_t> confirmadas_por_dispositivo_;
  std::atomic<bool> conectado_{false};
  std::atomic<std::int64_t> confirmadas_{0};
  std::thread hilo_;
};

}  // namespace tarnel
