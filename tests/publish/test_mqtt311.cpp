// A broker that speaks only MQTT 3.1.1 refuses the MQTT 5 CONNECT: the
// client asks again in 3.1.1 at once and publishes as usual. The broker here
// is a listener of the test's own that answers as such a broker does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "publish/ClienteMqtt.h"
#include "publish/PublicadorMqtt.h"
#include "publish/publish_support.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::EntornoMqtt;
using test::Registro;

// Answers a CONNECT of protocol level 4 with CONNACK accepted and one of any
// other level with 3.1.1's "unacceptable protocol version", then closes;
// after an accepted one it reads and drops what comes.
class BrokerSolo311 {
 public:
  BrokerSolo311() {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&direccion), largo) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
      ADD_FAILURE() << "no listener";
    }
    puerto_ = ntohs(direccion.sin_port);
    hilo_ = std::thread([this] { servir(); });
  }
  ~BrokerSolo311() {
    parar_ = true;
    hilo_.join();
    close(fd_);
  }
  int puerto() const { return puerto_; }
  // The protocol levels of the CONNECTs seen, in order.
  std::vector<int> niveles() const {
    const std::lock_guard lock(mutex_);
    return niveles_;
  }

 private:
  void servir() {
    std::vector<int> abiertas;
    while (!parar_) {
      pollfd espera{fd_, POLLIN, 0};
      if (poll(&espera, 1, 20) == 1) {
        const int cliente = accept(fd_, nullptr, nullptr);
        if (cliente >= 0 && atender(cliente)) {
          abiertas.push_back(cliente);
        } else if (cliente >= 0) {
          close(cliente);
        }
      }
      for (const int c : abiertas) {
        std::array<char, 4096> resto{};
        while (recv(c, resto.data(), resto.size(), MSG_DONTWAIT) > 0) {
        }
      }
    }
    for (const int c : abiertas) {
      close(c);
    }
  }
  static bool leer(int cliente, unsigned char* destino, std::size_t n) {
    for (std::size_t leidos = 0; leidos < n;) {
      const ssize_t r = recv(cliente, destino + leidos, n - leidos, 0);
      if (r <= 0) {
        return false;
      }
      leidos += static_cast<std::size_t>(r);
    }
    return true;
  }
  // True when the connection was accepted.
  bool atender(int cliente) {
    // The fixed header's type, the remaining length (1 to 4 bytes), then
    // "\0\4MQTT" and the protocol level.
    unsigned char byte = 0;
    if (!leer(cliente, &byte, 1)) {
      return false;
    }
    do {
      if (!leer(cliente, &byte, 1)) {
        return false;
      }
    } while ((byte & 0x80U) != 0);
    std::array<unsigned char, 7> inicio{};
    if (!leer(cliente, inicio.data(), inicio.size())) {
      return false;
    }
    const int nivel = inicio[6];
    {
      const std::lock_guard lock(mutex_);
      niveles_.push_back(nivel);
    }
    const std::array<unsigned char, 4> connack{0x20, 0x02, 0x00, static_cast<unsigned char>(nivel == 4 ? 0 : 1)};
    send(cliente, connack.data(), connack.size(), MSG_NOSIGNAL);
    return nivel == 4;
  }

  int fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int puerto_ = 0;
  std::atomic<bool> parar_{false};
  mutable std::mutex mutex_;
  std::vector<int> niveles_;
  std::thread hilo_;
};

TEST(Mqtt311, ABrokerThatRefusesMqtt5IsAskedAgainIn311) {
  EntornoMqtt e;
  BrokerSolo311 broker;
  e.ajustes.puerto = broker.puerto();
  Registro log;
  PublicadorMqtt p(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
  p.start();
  ASSERT_TRUE(test::eventually([&] { return p.conectado(); })) << log.texto();
  EXPECT_TRUE(log.contiene("MQTT | 127.0.0.1 no admite MQTT 5: se usa MQTT 3.1.1")) << log.texto();
  EXPECT_FALSE(log.contiene("No se pudo conectar")) << log.texto();
  p.stop();
  EXPECT_EQ(broker.niveles().front(), 5);
  EXPECT_EQ(broker.niveles().at(1), 4);
  EXPECT_EQ(probar_conexion(e.ajustes, 5000), "Conectado a 127.0.0.1:" + std::to_string(broker.puerto()));
}

}  // namespace
}  // namespace tarnel
