// The comm API port against the simulator's pseudo-terminal, mapped as a COM
// port of the Wine prefix: what the POSIX port's tests show on a pty.
#include <gtest/gtest.h>

#include <string>

#include "SimuladorEnCom.h"
#include "link/SerialPort.h"
#include "link_test_support.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::bytes_of;

// What the port delivers until `expected` bytes have arrived (or the bound).
Bytes read_until(SerialPort& port, std::size_t expected) {
  Bytes got;
  test::eventually([&] {
    const Bytes chunk = port.read(512);
    EXPECT_LE(chunk.size(), 512u);
    got.insert(got.end(), chunk.begin(), chunk.end());
    return got.size() >= expected;
  });
  return got;
}

TEST(SerialPortWin, QueryAndAnswerThroughTheComPort) {
  test::SimuladorEnCom simulador;
  const auto port = open_serial_port(simulador.puerto(), 38400);
  ASSERT_TRUE(port->is_open());
  EXPECT_TRUE(port->read(512).empty());  // nothing there: the time-out returns empty

  EXPECT_EQ(port->write(bytes_of("AT+NAME\r\n")), 9u);
  const std::string answer = "\r\n+NAME=TARNEL\r\n";
  // Raw both ways: no CR/LF translation, no echo.
  EXPECT_EQ(read_until(*port, answer.size()), bytes_of(answer));

  // A second query after the buffers were dropped is answered alone.
  port->discard_buffers();
  EXPECT_EQ(port->write(bytes_of("AT+NAME\r\n")), 9u);
  EXPECT_EQ(read_until(*port, answer.size()), bytes_of(answer));
}

TEST(SerialPortWin, DevicePathAndPlainNameOpenTheSamePort) {
  test::SimuladorEnCom simulador;
  const auto port = open_serial_port("\\\\.\\" + simulador.puerto(), 115200);
  EXPECT_EQ(port->write(bytes_of("AT+NAME\r\n")), 9u);
  EXPECT_EQ(read_until(*port, 16), bytes_of("\r\n+NAME=TARNEL\r\n"));
}

TEST(SerialPortWin, VanishedFarEndIsAReadError) {
  test::SimuladorEnCom simulador;
  const auto port = open_serial_port(simulador.puerto(), 38400);
  simulador.parar();
  // Within the reader's usual bound, as on POSIX.
  EXPECT_TRUE(test::eventually([&] {
    try {
      port->read(512);
      return false;
    } catch (const SerialError&) {
      return true;
    }
  }));
  EXPECT_THROW(port->write(bytes_of("AT+NAME\r\n")), SerialError);
}

TEST(SerialPortWin, OpenFailuresCarryTheSystemText) {
  try {
    open_serial_port("COM255", 38400);
    FAIL() << "COM255 opened";
  } catch (const SerialError& e) {
    EXPECT_NE(std::string(e.what()).find("(error "), std::string::npos) << e.what();
  }
  test::SimuladorEnCom simulador;
  const auto port = make_serial_port();
  port->open(simulador.puerto(), 38400);
  try {
    port->open(simulador.puerto(), 38400);
    FAIL() << "opened twice";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), "el puerto ya esta abierto");
  }
}

TEST(SerialPortWin, ClosedPortRefusesWorkAndClosesTwiceQuietly) {
  test::SimuladorEnCom simulador;
  const auto port = open_serial_port(simulador.puerto(), 38400);
  port->close();
  EXPECT_FALSE(port->is_open());
  EXPECT_NO_THROW(port->close());
  EXPECT_THROW(port->read(512), SerialError);
  EXPECT_THROW(port->write(bytes_of("x")), SerialError);
  // Closed, the port can be opened again.
  EXPECT_NO_THROW(open_serial_port(simulador.puerto(), 38400));
}

}  // namespace
}  // namespace tarnel
