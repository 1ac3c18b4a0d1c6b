#pragma once
// A libmosquitto subscriber on its own network thread that keeps every message
// it gets. With a persistent session (QoS 1) it gets what was queued for it
// while it or the broker was away.

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace tarnel::test {

struct MensajeMqtt {
  std::string tema;
  std::string carga;
  bool retenido = false;
};

class SuscriptorMqtt {
 public:
  // Subscribes to "#" on 127.0.0.1:puerto; `ca` for TLS.
  SuscriptorMqtt(int puerto, const std::string& id, const std::string& ca = "", const std::string& usuario = "",
                 const std::string& clave = "");
  ~SuscriptorMqtt();

  std::vector<MensajeMqtt> mensajes() const;
  std::vector<MensajeMqtt> del_tema(const std::string& tema) const;
  // The last payload on the topic, if any came.
  std::optional<std::string> ultimo(const std::string& tema) const;
  // Every sample position of a device's muestras messages, in arrival order.
  std::vector<std::int64_t> posiciones(const std::string& tema_muestras) const;
  bool suscrito() const;
  // QoS 1 from this client, which gets it back through its own subscription:
  // once it is back, what the broker had retained for it has arrived.
  void publicar(const std::string& tema, const std::string& carga);

 private:
  static void al_mensaje(mosquitto*, void* yo, const ::mosquitto_message* m);
  static void al_conectar(mosquitto*, void* yo, int rc);

  mosquitto* mosq_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<MensajeMqtt> mensajes_;
  bool suscrito_ = false;
};

// Parses a payload, failing the test when it is not JSON.
rapidjson::Document json(const std::string& carga);

}  // namespace tarnel::test
