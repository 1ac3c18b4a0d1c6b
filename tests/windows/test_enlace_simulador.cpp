// The link as the program runs it on Windows: the simulator's receiver behind a
// COM port that only the extra-ports setting names, found, identified, pinged,
// its frames delivered in order, and its going away noticed by the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "LinkUnderTest.h"
#include "SimuladorEnCom.h"
#include "foundations/Mac.h"
#include "foundations/constants.h"
#include "link/ReceiverLink.h"
#include "link/SerialConnection.h"
#include "link/extra_ports.h"
#include "link_test_support.h"
#include "support/ScopedEnv.h"

namespace tarnel {
namespace {

using test::eventually;
using test::LinkUnderTest;

// Only the extra ports, as a Windows computer whose receiver sits behind a
// port the system does not describe.
std::optional<std::vector<PortInfo>> extra_ports_only() { return extra_ports_from_environment(); }

const Mac PRIMERO({25, 3, 17, 0, 0, 1});
const Mac SEGUNDO({25, 3, 17, 0, 0, 2});

TEST(EnlaceWindows, FindsPingsDeliversInOrderAndNoticesTheReceiverGoing) {
  // Two loggers announce themselves every 0.1 s, in the order of their identifiers.
  test::SimuladorEnCom simulador({"--registrador", "temp:250317000001:10", "--registrador", "temphum:250317000002:10",
                                  "--anuncio-cada", "0.1", "--pulsar-tras", "-1"});
  // The first item names no port: its failure does not keep the second from being found.
  const test::ScopedEnv extra(PUERTOS_EXTRA_VARIABLE, "TARNEL-SIN-PUERTO;;" + simulador.puerto());
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock, extra_ports_only);
  t.link._set_running(true);

  test::settle_and_scan(t.link, *clock);
  const auto conn = t.link.conn();
  ASSERT_TRUE(conn) << simulador.registro();
  EXPECT_EQ(conn->port_name, simulador.puerto());
  EXPECT_EQ(conn->transport, "btd");
  EXPECT_TRUE(t.logs.has("Receptor BTD encontrado en " + simulador.puerto() + ", nombre: TARNEL"));
  EXPECT_EQ(t.states(), std::vector<bool>{true});

  EXPECT_TRUE(t.link._ping_receptor(conn));

  // Whole frames, each logger's announcement in turn.
  ASSERT_TRUE(eventually([&] { return t.hooks.packets().size() >= 6; }));
  const auto packets = t.hooks.packets();
  std::vector<Mac> order;
  for (const Bytes& p : packets) {
    ASSERT_GE(p.size(), 7u);
    EXPECT_EQ(p[0], ENVIAR_CONFIG);
    std::array<std::uint8_t, 6> mac{};
    std::copy(p.begin() + 1, p.begin() + 7, mac.begin());
    order.emplace_back(mac);
  }
  // The stream may start mid-round (buffers are dropped on open); from there it alternates.
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_NE(order[i], order[i - 1]) << "frame " << i;
    EXPECT_TRUE(order[i] == PRIMERO || order[i] == SEGUNDO) << "frame " << i;
  }

  simulador.parar();
  ASSERT_TRUE(eventually([&] { return !t.link.conn(); }));
  EXPECT_EQ(t.logs.count_prefix("Error leyendo " + simulador.puerto() + ": "), 1);
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false}));
  EXPECT_EQ(t.hooks.resets.load(), 1);
}

TEST(EnlaceWindows, ConnectionReportsTheFarEndClosingOnce) {
  test::SimuladorEnCom simulador;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, simulador.puerto(), "btd");
  ASSERT_TRUE(conn->open(true)) << conn->last_open_error();
  simulador.parar();
  ASSERT_TRUE(eventually([&] { return owner.deaths.count_prefix("Error leyendo " + simulador.puerto() + ": ") == 1; }));
  EXPECT_FALSE(conn->write(test::bytes_of("AT+NAME\r\n")));
  EXPECT_TRUE(owner.deaths.has_prefix("Error escribiendo en " + simulador.puerto() + ": "));
  conn->close(false);
  EXPECT_EQ(owner.deaths.count_prefix("Error leyendo "), 1);
}

}  // namespace
}  // namespace tarnel
