#include "support/mqtt/SuscriptorMqtt.h"

#include <mosquitto.h>

#include <stdexcept>

namespace tarnel::test {

SuscriptorMqtt::SuscriptorMqtt(int puerto, const std::string& id, const std::string& ca, const std::string& usuario,
                               const std::string& clave) {
  mosquitto_lib_init();
  // false asks for a persistent session: the broker keeps the subscription and queued messages
  // under this id, so a later subscriber must use the same id to get them.
  mosq_ = mosquitto_new(id.c_str(), false, this);
  mosquitto_message_callback_set(mosq_, &SuscriptorMqtt::al_mensaje);
  mosquitto_connect_callback_set(mosq_, &SuscriptorMqtt::al_conectar);
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  if (!ca.empty()) {
    mosquitto_tls_set(mosq_, ca.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  if (!usuario.empty()) {
    mosquitto_username_pw_set(mosq_, usuario.c_str(), clave.c_str());
  }
  // Returns before the broker's answer to the connection has been handled on the loop thread, so a
  // test waits for suscrito() before relying on the subscription.
  if (mosquitto_connect(mosq_, "127.0.0.1", puerto, 30) != MOSQ_ERR_SUCCESS ||
      mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
    throw std::runtime_error("subscriber cannot connect");
  }
}

SuscriptorMqtt::~SuscriptorMqtt() {
  // The loop thread ends by itself after the disconnect; cancelling it instead
  // could leave one of libmosquitto's mutexes locked under the destroy.
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void SuscriptorMqtt::al_conectar(mosquitto* m, void* yo, int rc) {
  // Runs again after a reconnection, and the repeated subscription makes the broker resend its
  // retained messages, so mensajes_ can hold one twice.
  if (rc == 0) {
    mosquitto_subscribe(m, nullptr, "#", 1);
    const std::lock_guard lock(static_cast<SuscriptorMqtt*>(yo)->mutex_);
    static_cast<SuscriptorMqtt*>(yo)->suscrito_ = true;
  }
}

void SuscriptorMqtt::al_mensaje(mosquitto* /*m*/, void* yo, const ::mosquitto_message* m) {
  auto* s = static_cast<SuscriptorMqtt*>(yo);
  const std::lock_guard lock(s->mutex_);
  // Topic and payload are copied because libmosquitto frees the message after the callback. The
  // explicit length keeps zero bytes in the payload.
  s->mensajes_.push_back({m->topic,
                          std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                          m->retain});
}

bool SuscriptorMqtt::suscrito() const {
  const std::lock_guard lock(mutex_);
  return suscrito_;
}

void SuscriptorMqtt::publicar(const std::string& tema, const std::string& carga) {
  if (mosquitto_publish(mosq_, nullptr, tema.c_str(), static_cast<int>(carga.size()), carga.data(), 1, false) !=
      MOSQ_ERR_SUCCESS) {
    throw std::runtime_error("subscriber cannot publish");
  }
}

std::vector<MensajeMqtt> SuscriptorMqtt::mensajes() const {
  const std::lock_guard lock(mutex_);
  return mensajes_;
}

std::vector<MensajeMqtt> SuscriptorMqtt::del_tema(const std::string& tema) const {
  std::vector<MensajeMqtt> out;
  for (auto& m : mensajes()) {
    if (m.tema == tema) {
      // Moving is fine here: m belongs to the copy that mensajes() returned, not to mensajes_.
      out.push_back(std::move(m));
    }
  }
  return out;
}

std::optional<std::string> SuscriptorMqtt::ultimo(const std::string& tema) const {
  const auto todos = del_tema(tema);
  if (todos.empty()) {
    return std::nullopt;
  }
  // An empty payload comes back as an empty string, distinct from the nullopt of a topic without
  // messages.
  return todos.back().carga;
}

std::vector<std::int64_t> SuscriptorMqtt::posiciones(const std::string& tema_muestras) const {
  std::vector<std::int64_t> out;
  for (const auto& m : del_tema(tema_muestras)) {
    // A payload that is not JSON throws here. Positions are neither sorted nor deduplicated, so a
    // test can see repeats and gaps.
    const auto d = json(m.carga);
    for (const auto& muestra : d["muestras"].GetArray()) {
      out.push_back(muestra["posicion"].GetInt64());
    }
  }
  return out;
}

rapidjson::Document json(const std::string& carga) {
  rapidjson::Document d;
  d.Parse(carga.c_str());
  if (d.HasParseError()) {
    throw std::runtime_error("not JSON: " + carga.substr(0, 200));
  }
  return d;
}

}  // namespace tarnel::test
