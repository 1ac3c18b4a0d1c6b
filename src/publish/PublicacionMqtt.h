#pragma once
// The publisher "mqtt.json" in the data folder asks for, replaced when the
// settings are saved: the store's observer and the alarm channel are wired
// once, before the store's other threads start, and forward to whichever
// publisher runs (none while MQTT is off). A new publisher resumes from the
// acknowledged marks the previous one stored when it stopped.
//
// Threads: `iniciar`, `reiniciar` and `parar` on one thread (the UI's); the
// forwarders on the store's and the senders' threads, under a lock of their
// own that is taken with nothing else held but the store lock.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "notify/DifusorAvisos.h"
#include "publish/PublicadorMqtt.h"
#include "storage/MapaStore.h"

namespace tarnel {

class PublicacionMqtt {
 public:
  PublicacionMqtt(MapaStore& store, DifusorAvisos& avisos, LogFn log, std::shared_ptr<Clock> reloj);
  ~PublicacionMqtt();
  PublicacionMqtt(const PublicacionMqtt&) = delete;
  PublicacionMqtt& operator=(const PublicacionMqtt&) = delete;

  // Reads the settings and starts publishing when they ask for it. A file
  // that cannot be read is logged and counts as off; it is left as it is.
  void iniciar();
  // The running publisher closes cleanly ("offline", marks stored), then the
  // settings as they are now apply.
  void reiniciar();
  void parar();
  bool activa() const { return publicador_ != nullptr; }
  // The heads of the audit record's newest seal (JSON), retained on the
  // broker while MQTT is on; kept for a publisher started later.
  void publicar_cadena(std::string carga);

  // For the window, from its own thread: "MQTT: conectado a {servidor}" or
  // "MQTT: sin conexión ({motivo})"; nothing while MQTT is off.
  std::optional<std::string> texto_estado() const;
  // For "Información": "MQTT: publicado hasta la muestra {n} de {m}", where
  // the broker acknowledged the first n of the m positions the store holds
  // for that logger; nothing while MQTT is off.
  std::vector<std::string> lineas_informacion(const Mac& mac) const;

 private:
  struct Destino {
    std::mutex mutex;
    ObservadorStore observador;
    CanalAvisos canal;
  };

  MapaStore& store_;
  LogFn log_;
  std::shared_ptr<Clock> reloj_;
  std::filesystem::path ruta_ajustes_;
  std::shared_ptr<Destino> destino_ = std::make_shared<Destino>();
  std::unique_ptr<PublicadorMqtt> publicador_;
  std::string servidor_;
  std::string cadena_;
};

}  // namespace tarnel
