/*
 * Exercises the POSIX serial port on pseudo-terminals: raw transfer both ways, the read limit, and
 * the errors. The far end is the pty's master, so a test can supply input, read back output or
 * make the other side vanish. Failures must come out as SerialError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PseudoTerminal.h"
#include "link/SerialPort.h"
#include "link_test_support.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using test::bytes_of;

// Stops at count bytes or when eventually gives up; the caller's comparison shows whether anything
// is missing.
Bytes read_master(sim::PseudoTerminal& pty, std::size_t count) {
  Bytes got;
  test::eventually([&] {
    const Bytes chunk = pty.read(4096, 5);
    got.insert(got.end(), chunk.begin(), chunk.end());
    return got.size() >= count;
  });
  return got;
}

TEST(SerialPortPosix, ReadsAndWritesThroughAPseudoTerminal) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);
  ASSERT_TRUE(port->is_open());

  EXPECT_TRUE(port->read(512).empty());  // nothing there: the time-out returns empty

  ASSERT_TRUE(pty.write(bytes_of("\r\n+NAME=X\r\n")));
  Bytes got;
  ASSERT_TRUE(test::eventually([&] {
    const Bytes chunk = port->read(512);
    got.insert(got.end(), chunk.begin(), chunk.end());
    // 11 is the whole answer: CRLF, the seven characters +NAME=X and CRLF.
    return got.size() >= 11;
  }));
  EXPECT_EQ(got, bytes_of("\r\n+NAME=X\r\n"));  // raw: no CR/LF translation, no echo

  EXPECT_EQ(port->write(bytes_of("AT+NAME\r\n")), 9u);
  EXPECT_EQ(read_master(pty, 9), bytes_of("AT+NAME\r\n"));
}

TEST(SerialPortPosix, ReadsNeverReturnMoreThanAsked) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 115200);
  ASSERT_TRUE(pty.write(Bytes(2000, 0x55)));
  std::size_t total = 0;
  ASSERT_TRUE(test::eventually([&] {
    const Bytes chunk = port->read(512);
    EXPECT_LE(chunk.size(), 512u);
    total += chunk.size();
    // 2000 bytes need at least four reads of 512; the exact total shows that none were lost or
    // doubled.
    return total == 2000;
  }));
}

TEST(SerialPortPosix, VanishedFarEndIsAReadError) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);
  pty.close();
  EXPECT_THROW(port->read(512), SerialError);
  EXPECT_THROW(port->write(bytes_of("AT+NAME\r\n")), SerialError);
}

TEST(SerialPortPosix, OpenFailuresCarryTheSystemText) {
  test::TempDir dir;
  const auto plain_file = dir / "not-a-tty";
  std::ofstream(plain_file) << "x";
  // The first path doesn't exist; the second does but is no terminal, so it has to be refused as
  // well.
  for (const std::string& path : {std::string("/nonexistent/ttyTarnel0"), plain_file.string()}) {
    try {
      open_serial_port(path, 38400);
      ADD_FAILURE() << path << " opened";
    } catch (const SerialError& e) {
      EXPECT_NE(std::string(e.what()).find("errno"), std::string::npos) << e.what();
    }
  }
  sim::PseudoTerminal pty;
  // Here the terminal is fine and the rate is at fault: 12345 must be refused, not replaced by a
  // nearby one.
  EXPECT_THROW(open_serial_port(pty.slave_path(), 12345), SerialError);
}

TEST(SerialPortPosix, ClosedPortRefusesWorkAndClosesTwiceQuietly) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);
  port->discard_buffers();
  port->close();
  EXPECT_FALSE(port->is_open());
  EXPECT_NO_THROW(port->close());
  EXPECT_THROW(port->read(512), SerialError);
  EXPECT_THROW(port->write(bytes_of("x")), SerialError);
}

}  // namespace
}  // namespace tarnel
