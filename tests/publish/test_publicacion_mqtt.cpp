// Saved settings apply at once: the publisher the file asks for starts, stops
// and is replaced while the store and the alarm senders keep running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "foundations/lectura_fichero.h"
#include "publish/PublicacionMqtt.h"
#include "publish/publish_support.h"
#include "support/ManualClock.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::EntornoMqtt;
using test::mac_n;
using test::registrador;
using test::Registro;
using test::SuscriptorMqtt;
using test::T0;
using ::testing::HasSubstr;

class PublicacionMqttTest : public ::testing::Test {
 protected:
  void SetUp() override { difusor.iniciar(); }
  void guardar(bool activado) {
    e.ajustes.activado = activado;
    FicheroAjustesMqtt(ruta_ajustes, nullptr).escribir(e.ajustes);
  }
  void alarma(const std::string& texto) {
    difusor.enviar({.tipo = TipoAviso::temperatura, .texto = texto, .hora = T0, .mac = mac_n(3)});
  }
  std::size_t alarmas_recibidas() { return sub.del_tema(tema_alarmas).size(); }

  EntornoMqtt e;
  const std::filesystem::path ruta_ajustes = e.store.ruta_bd().parent_path() / "mqtt.json";
  const std::string tema_alarmas = "tarnel/" + mac_n(3).to_decimal_string() + "/alarmas";
  const std::string tema_estado = "tarnel/" + mac_n(3).to_decimal_string() + "/estado";
  const std::string tema_muestras = "tarnel/" + mac_n(3).to_decimal_string() + "/muestras";
  SuscriptorMqtt sub{e.broker.puerto(), "sub-publicacion"};
  Registro log;
  // Its clock at the alarms' time: they are not old.
  DifusorAvisos difusor{{}, std::make_shared<test::ManualClock>(1000.0, T0)};
  PublicacionMqtt publicacion{e.store, difusor, log.fn(), nullptr};
};

TEST_F(PublicacionMqttTest, SavingTurnsPublishingOnAndOffWithoutARestart) {
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  e.store.put(mac_n(3), registrador(mac_n(3), "Cámara 3", false, 10));

  // No file: off, and what the store and the senders do goes nowhere.
  publicacion.iniciar();
  EXPECT_FALSE(publicacion.activa());
  alarma("antes");

  guardar(true);
  publicacion.reiniciar();
  EXPECT_TRUE(publicacion.activa());
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc1/disponible") == "online"; }));
  ASSERT_TRUE(test::eventually([&] { return test::marca_guardada(e.store.ruta_bd(), mac_n(3)) == 9; }));
  ASSERT_TRUE(test::eventually([&] { return sub.posiciones(tema_muestras).size() == 10; }));
  alarma("encendido");
  ASSERT_TRUE(test::eventually([&] { return alarmas_recibidas() == 1; }));
  EXPECT_THAT(sub.del_tema(tema_alarmas).front().carga, HasSubstr(R"("texto":"encendido")"));

  // Another instance name: the old one says goodbye, the new one takes over
  // from the marks without sending the history again.
  e.ajustes.instancia = "pc2";
  guardar(true);
  publicacion.reiniciar();
  EXPECT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc1/disponible") == "offline"; }));
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc2/disponible") == "online"; }));
  e.store.guardar_dispositivo(*e.store.obtener(mac_n(3)));
  ASSERT_TRUE(test::eventually([&] { return sub.del_tema(tema_estado).size() >= 2; }));
  // A new sample: its batch comes after anything sent again, so once it is
  // here the positions show whether the history went twice.
  {
    const auto lock = e.store.bloquear();
    const auto d = e.store.obtener(mac_n(3));
    d->datos_tree.agregar_dato(test::muestra(2900, T0 + 600, true), 10);
    d->configuracion.puntero_flash_ext_dato = 11;
    e.store.guardar_datos(*d, std::vector<std::int64_t>{10});
  }
  ASSERT_TRUE(test::eventually([&] { return sub.posiciones(tema_muestras).size() >= 11; }));
  // Once each: the new batch too, even when it is read before its change is collected.
  EXPECT_EQ(sub.posiciones(tema_muestras), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  guardar(false);
  publicacion.reiniciar();
  EXPECT_FALSE(publicacion.activa());
  EXPECT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc2/disponible") == "offline"; }));
  alarma("apagado");
  e.store.guardar_dispositivo(*e.store.obtener(mac_n(3)));

  // On again: what came while off was not kept for it, and alarms come in order.
  guardar(true);
  publicacion.reiniciar();
  alarma("otra vez");
  ASSERT_TRUE(test::eventually([&] { return alarmas_recibidas() == 2; }));
  EXPECT_THAT(sub.del_tema(tema_alarmas).back().carga, HasSubstr(R"("texto":"otra vez")"));
  publicacion.parar();
  EXPECT_FALSE(publicacion.activa());
}

TEST_F(PublicacionMqttTest, AFileThatCannotBeReadIsLoggedAndLeftAlone) {
  std::filesystem::create_directories(ruta_ajustes.parent_path());
  std::ofstream(ruta_ajustes) << "{\"activado\": tru";
  publicacion.iniciar();
  EXPECT_FALSE(publicacion.activa());
  EXPECT_TRUE(log.contiene("MQTT desactivado | Ajustes MQTT no válidos en "));
  EXPECT_EQ(leer_fichero(ruta_ajustes), "{\"activado\": tru");
}

// A listener that completes the TCP handshake and never answers, as a broker
// that has hung: the publisher waits for its CONNACK.
class ServidorMudo {
 public:
  ServidorMudo() {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&direccion), largo) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
      ADD_FAILURE() << "no listener";
    }
    puerto_ = ntohs(direccion.sin_port);
  }
  ~ServidorMudo() {
    if (cliente_ >= 0) {
      close(cliente_);
    }
    close(fd_);
  }
  int puerto() const { return puerto_; }
  void aceptar() { cliente_ = accept(fd_, nullptr, nullptr); }

 private:
  int fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int cliente_ = -1;
  int puerto_ = 0;
};

TEST(PublicadorMqttParada, StoppingDoesNotWaitForABrokerThatNeverAnswers) {
  EntornoMqtt e;
  ServidorMudo mudo;
  e.ajustes.puerto = mudo.puerto();
  Registro log;
  // Ten minutes for the answer: only the stop can end this wait within the test's time.
  PublicadorMqtt publicador(e.store, e.ajustes, {.reloj = {}, .log = log.fn(), .espera_conexion_ms = 10 * 60 * 1000});
  publicador.start();
  mudo.aceptar();
  publicador.stop();
  EXPECT_FALSE(publicador.conectado());
  EXPECT_FALSE(log.contiene("cancelada"));
}

}  // namespace
}  // namespace tarnel
