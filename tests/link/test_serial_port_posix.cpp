#include <gtest/gtest.h>

#include <fstream>
#include <thread>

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

// A reader that loops takes its lock again at once; a close must not have to
// win that race. The reader here does not even check a flag between reads.
TEST(SerialPortPosix, CloseWhileAReaderLoopsEndsAtOnce) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);
  std::atomic<int> reads{0};
  std::thread reader([&] {
    try {
      while (true) {
        port->read(512);
        ++reads;
      }
    } catch (const SerialError&) {
      // closed: the loop's only way out
    }
  });
  ASSERT_TRUE(test::eventually([&] { return reads.load() >= 2; }));
  port->close();
  reader.join();
  EXPECT_FALSE(port->is_open());
}

TEST(SerialPortPosix, ReopensAfterAClose) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);
  port->close();
  port->open(pty.slave_path(), 38400);
  EXPECT_TRUE(port->read(512).empty());  // the close's wake-up is not taken for data
  ASSERT_TRUE(pty.write(bytes_of("ok")));
  Bytes got;
  ASSERT_TRUE(test::eventually([&] {
    const Bytes chunk = port->read(512);
    got.insert(got.end(), chunk.begin(), chunk.end());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, bytes_of("ok"));
}

// The simulator's side: its serve thread reads in a loop while it runs, and a
// test's unplug (or stop) closes from another thread. With waits of a minute,
// only a close that wakes the wait can end this test.
TEST(PseudoTerminal, CloseWhileAReaderAndAWriterWaitEndsAtOnce) {
  sim::PseudoTerminal pty;
  const auto port = open_serial_port(pty.slave_path(), 38400);  // never read: the writer fills the line
  std::atomic<bool> reader_started{false};
  std::thread reader([&] {
    reader_started = true;
    while (pty.is_open()) {
      EXPECT_TRUE(pty.read(4096, 60'000).empty());
    }
  });
  std::atomic<bool> writer_done{false};
  std::thread writer([&] {
    while (pty.write(Bytes(4096, 'x'))) {
    }
    writer_done = true;
  });
  ASSERT_TRUE(test::eventually([&] { return reader_started.load(); }));
  pty.close();
  reader.join();
  writer.join();
  EXPECT_TRUE(writer_done.load());
  EXPECT_FALSE(pty.is_open());
  EXPECT_TRUE(pty.read(16, 60'000).empty());  // closed: no wait at all
  EXPECT_FALSE(pty.write(bytes_of("x")));
}

}  // namespace
}  // namespace tarnel
