#pragma once
// Mirrors the store onto an MQTT broker: availability, each logger's estado
// (retained, ahead of everything else), every sample held in position order
// in batches of at most 500, alarms, and Home Assistant's discovery configs.
// A sample is only counted as delivered when the broker acknowledged its
// batch, and that mark is kept in the store's database: after an outage, a
// restart or a kill publishing resumes from it, so every sample reaches the
// broker at least once and in order.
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
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "notify/DifusorAvisos.h"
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
};

class PublicadorMqtt {
 public:
  PublicadorMqtt(MapaStore& store, AjustesMqtt ajustes, OpcionesPublicador opciones = {});
  ~PublicadorMqtt();
  PublicadorMqtt(const PublicadorMqtt&) = delete;
  PublicadorMqtt& operator=(const PublicadorMqtt&) = delete;

  // For MapaStore::observar, set before the store's other threads start.
  ObservadorStore observador();
  // For DifusorAvisos: queues the alarm for the broker and returns.
  DifusorAvisos::Canal canal_avisos();

  // Starts "TarnelMqtt", which connects, reconnects with back-off and publishes.
  void start();
  // "offline" and a clean close, then the thread ends.
  void stop();

  // On the caller's thread: one connection, everything the store holds, and
  // back once the broker acknowledged it all. Throws ErrorMqtt.
  void publicar_todo();

  bool conectado() const { return conectado_.load(); }
  // Samples acknowledged since construction (for the benchmark and the exporter).
  std::int64_t muestras_confirmadas() const { return confirmadas_.load(); }

 private:
  struct Lote {
    int mid;
    std::int64_t ultima;
    std::size_t muestras;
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
  };
  struct Buzon {
    std::set<Mac> estados;
    std::map<Mac, std::int64_t> muestras;  // lowest `desde` seen
    std::set<Mac> reiniciados;
    std::vector<Mac> retirados;
    std::deque<Aviso> avisos;
  };

  void bucle();
  void conectar();
  void al_conectar();
  void perder_conexion(const std::string& motivo);
  // One round of work; true when something was sent.
  bool trabajar();
  void recoger_buzon();
  void olvidar(const Mac& mac, bool retirar);
  void publicar_otro(const std::string& tema, const std::string& carga, bool retenido);
  void soltar_en_vuelo(Seguimiento& s);
  bool publicar_estado(const Mac& mac, Seguimiento& s);
  bool publicar_lote(const Mac& mac, Seguimiento& s);
  void al_confirmar(int mid);
  // `ya`: now, else only once the interval since the last write has passed.
  void guardar_marcas(bool ya);
  bool ocupado() const;
  std::size_t lotes_en_vuelo() const;
  void esperar_s(double segundos);
  bool parando() const;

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
  };
  static void al_cambiar(Compartido& c, const CambioStore& cambio);
  static constexpr std::size_t MAX_AVISOS_EN_COLA = 1000;
  std::shared_ptr<Compartido> compartido_ = std::make_shared<Compartido>();

  // Owned by the publishing thread alone.
  std::unique_ptr<ClienteMqtt> cliente_;
  std::map<Mac, Seguimiento> seguimiento_;
  std::unordered_map<int, Mac> lote_de_mid_;
  // Retained and alarm messages not yet acknowledged.
  std::set<int> otros_en_vuelo_;
  std::set<Mac> marcas_por_guardar_;
  std::deque<Aviso> avisos_;
  std::deque<Mac> retiros_;
  EsperaReconexion espera_;
  std::string ultimo_error_;
  double proxima_escritura_marcas_ = 0.0;

  std::atomic<bool> conectado_{false};
  std::atomic<std::int64_t> confirmadas_{0};
  std::thread hilo_;
};

}  // namespace tarnel
