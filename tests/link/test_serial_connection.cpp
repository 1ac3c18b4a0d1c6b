/*
 * Runs SerialConnection against pseudo-terminals, a simulated receiver and one fake port, from
 * open to close. Outgoing data is read back at the master end and compared byte by byte; incoming
 * data is written there and followed through the connection's reader to the owner. RecordingOwner
 * collects log lines, packets and the errors reported as deaths, and the tests judge the
 * connection by these and by its state. Packets reach the owner only once activate() has been
 * called on an open connection. The reader works on its own thread, so its results are awaited
 * with eventually.
 */
#include <gtest/gtest.h>

#include <thread>

#include "PseudoTerminal.h"
#include "SimulatedReceiver.h"
#include "link/SerialConnection.h"
#include "link_test_support.h"
#include "support/ManualClock.h"

namespace tarnel {
namespace {

using test::bytes_of;
using test::eventually;

// Collects until count bytes have come or eventually gives up, and returns what there is. The
// result can be shorter or longer than count, so comparing it with the expected bytes also catches
// missing and surplus ones.
Bytes read_master(sim::PseudoTerminal& pty, std::size_t count) {
  Bytes got;
  eventually([&] {
    const Bytes chunk = pty.read(4096, 5);
    got.insert(got.end(), chunk.begin(), chunk.end());
    return got.size() >= count;
  });
  return got;
}

// The length field counts the \x01 byte as well as the packet: "p1" is sent with length 3 straight
// after the ten digits. The owner must get "p1" without that byte.
std::string btd_up(const std::string& packet) {
  return "\r\n+DATA=0123456789" + std::to_string(packet.size() + 1) + ",\x01" + packet + "\r\n";
}

// A port whose close fails, the one failure a pseudo-terminal cannot show.
class FailingClosePort final : public SerialPort {
 public:
  // The factory hands the port over ready to use, so open does nothing and is_open stays true,
  // even after the failed close.
  void open(const std::string&, int) override {}
  bool is_open() const override { return true; }
  Bytes read(std::size_t) override {
    // Stands in for a read time-out; without the pause a loop around read would spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return {};
  }
  std::size_t write(ByteView data) override { return data.size(); }
  // The close test expects no log line for this failure, so a discard error must neither make
  // open() fail nor be logged.
  void discard_buffers() override { throw SerialError("discard failed"); }
  void close() override { throw SerialError("Input/output error (errno 5)"); }
};

TEST(SerialConnection, DefaultsFollowTheTransport) {
  test::RecordingOwner owner;
  const auto btd = SerialConnection::create(owner, "/dev/ttyUSB0");
  EXPECT_EQ(btd->transport, "btd");
  EXPECT_EQ(btd->baudrate(), 38400);
  // Without an identity argument it is derived from the port path; a given one is kept as it is.
  EXPECT_EQ(btd->device_identity, "PORT=/DEV/TTYUSB0");
  const auto rfstar = SerialConnection::create(owner, "COM3", "rfstar", "10C4:EA60:SN=1");
  EXPECT_EQ(rfstar->baudrate(), 115200);
  EXPECT_EQ(rfstar->device_identity, "10C4:EA60:SN=1");
  EXPECT_FALSE(rfstar->running());
  EXPECT_FALSE(rfstar->has_port());
}

TEST(SerialConnection, OpenAndCloseLogTheirLines) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  for (const auto& [transport, baud] : {std::pair{"btd", "38400"}, std::pair{"rfstar", "115200"}}) {
    const auto conn = SerialConnection::create(owner, pty.slave_path(), transport);
    ASSERT_TRUE(conn->open());
    EXPECT_TRUE(conn->running());
    EXPECT_TRUE(owner.logs.has("Puerto abierto correctamente: " + pty.slave_path() + " a " + baud + " baudios"));
    conn->close();
    EXPECT_FALSE(conn->running());
    EXPECT_FALSE(conn->has_port());
    EXPECT_TRUE(owner.logs.has("Puerto " + pty.slave_path() + " cerrado"));
    // A closed connection is never opened again.
    EXPECT_FALSE(conn->open(true));
    // The closing line is the same for both transports, so one left over from the first round
    // would satisfy the check in the second.
    owner.logs.clear();
  }
  EXPECT_TRUE(owner.deaths.all().empty());
}

TEST(SerialConnection, FailedOpenKeepsTheErrorAndLogsUnlessQuiet) {
  test::RecordingOwner owner;
  const auto loud = SerialConnection::create(owner, "/nonexistent/ttyTarnel0");
  EXPECT_FALSE(loud->open());
  EXPECT_FALSE(loud->running());
  EXPECT_FALSE(loud->last_open_error().empty());
  EXPECT_TRUE(owner.logs.has("No se pudo abrir /nonexistent/ttyTarnel0: " + loud->last_open_error()));

  owner.logs.clear();
  const auto quiet = SerialConnection::create(owner, "/nonexistent/ttyTarnel0");
  // Quiet silences just the log; the error text is still kept for the caller.
  EXPECT_FALSE(quiet->open(true));
  EXPECT_FALSE(quiet->last_open_error().empty());
  EXPECT_TRUE(owner.logs.all().empty());
}

TEST(SerialConnection, CloseErrorIsLoggedAndTheConnectionCountsAsClosed) {
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, "FAKE0", "btd", "", [](const std::string&, int) {
    return std::make_unique<FailingClosePort>();
  });
  // Opened quietly, so that the log compared below holds just the lines written by close().
  ASSERT_TRUE(conn->open(true));
  conn->close();
  EXPECT_EQ(owner.logs.all(), (std::vector<std::string>{"No se pudo cerrar FAKE0: Input/output error (errno 5)",
                                                          "Puerto FAKE0 cerrado"}));
  EXPECT_FALSE(conn->running());
  EXPECT_FALSE(conn->has_port());
}

TEST(SerialConnection, WriteOnAClosedConnectionReportsPortNotOpen) {
  test::RecordingOwner owner;
  const auto never_opened = SerialConnection::create(owner, "/dev/null-port");
  EXPECT_FALSE(never_opened->write(bytes_of("x")));
  EXPECT_FALSE(never_opened->send_frame(RECIBIR_TIMESTAMP, Bytes{1, 2}));
  EXPECT_EQ(owner.deaths.count("Puerto no abierto"), 2);
}

TEST(SerialConnection, SendFrameWritesTheTransportsSyntax) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  const Bytes datos{0x01, 0x02, 0x03};
  // XOR over command and data. 0x01 ^ 0x02 ^ 0x03 is 0, so check comes out as 0x81 again, and the
  // packet is 1 + 3 + 1 = 5 bytes long.
  const std::uint8_t check = 0x81 ^ 0x01 ^ 0x02 ^ 0x03;

  const auto btd = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(btd->open(true));
  ASSERT_TRUE(btd->send_frame(0x181, datos));  // only the low 8 bits of the command travel
  // BTD pads the length to three digits, ends the header with a comma and the frame with CRLF;
  // RFSTAR below sends a plain decimal length, a CR and nothing after the packet.
  Bytes expected = bytes_of("AT+NDSEND=005,");
  expected.insert(expected.end(), {0x81, 0x01, 0x02, 0x03, check, '\r', '\n'});
  EXPECT_EQ(read_master(pty, expected.size()), expected);
  btd->close(false);

  const auto rfstar = SerialConnection::create(owner, pty.slave_path(), "rfstar");
  ASSERT_TRUE(rfstar->open(true));
  ASSERT_TRUE(rfstar->send_frame(0x81, datos));
  expected = bytes_of("AT+SEND=5\r");
  expected.insert(expected.end(), {0x81, 0x01, 0x02, 0x03, check});
  EXPECT_EQ(read_master(pty, expected.size()), expected);
  rfstar->close(false);
  EXPECT_TRUE(owner.deaths.all().empty());
}

TEST(SerialConnection, PacketLimitsPerTransport) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  const Bytes datos_247(247, 0x11);  // command + 247 + checksum = 249 bytes

  const auto rfstar = SerialConnection::create(owner, pty.slave_path(), "rfstar");
  ASSERT_TRUE(rfstar->open(true));
  EXPECT_FALSE(rfstar->send_frame(0x82, datos_247));
  EXPECT_TRUE(owner.logs.has("Paquete RFSTAR fuera de rango: 249 bytes"));
  // Nothing went out: the next bytes on the wire are those of the next frame.
  ASSERT_TRUE(rfstar->send_frame(0x82, Bytes{}));
  // With no data the checksum equals the command, so the shortest packet is 0x82 twice, 2 bytes.
  Bytes expected = bytes_of("AT+SEND=2\r");
  expected.insert(expected.end(), {0x82, 0x82});
  EXPECT_EQ(read_master(pty, expected.size()), expected);
  EXPECT_TRUE(rfstar->running());  // a refused packet leaves the connection alone
  rfstar->close(false);

  const auto btd = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(btd->open(true));
  ASSERT_TRUE(btd->send_frame(0x82, datos_247));
  // 14 bytes of header, the packet and the closing CRLF. The size that RFSTAR refused above fits
  // here.
  const Bytes wire = read_master(pty, 14 + 249 + 2);
  ASSERT_EQ(wire.size(), 14u + 249u + 2u);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 14), bytes_of("AT+NDSEND=249,"));
  // Three digits cannot carry 1000 bytes: refused rather than sent with a wrapped length.
  EXPECT_FALSE(btd->send_frame(0x82, Bytes(998, 0x11)));
  EXPECT_TRUE(owner.logs.has("Paquete BTD fuera de rango: 1000 bytes"));
  btd->close(false);
  EXPECT_TRUE(owner.deaths.all().empty());
}

TEST(SerialConnection, PacketsWaitForActivationAndKeepTheirOrder) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  ASSERT_TRUE(pty.write(bytes_of(btd_up("p1") + btd_up("p2"))));
  // The name answer after them shows that both were framed.
  ASSERT_TRUE(pty.write(bytes_of("\r\n+NAME=R\r\n")));
  ASSERT_TRUE(eventually([&] { return conn->flag_name(); }));
  EXPECT_TRUE(owner.packets().empty());

  // activate() has to hand over the queued p1 and p2 before p3 may be delivered, or p3 could
  // overtake them.
  conn->activate();
  EXPECT_TRUE(conn->active());
  ASSERT_TRUE(pty.write(bytes_of(btd_up("p3"))));
  ASSERT_TRUE(eventually([&] { return owner.packets().size() == 3; }));
  EXPECT_EQ(owner.packets(), (std::vector<Bytes>{bytes_of("p1"), bytes_of("p2"), bytes_of("p3")}));
  conn->close(false);
}

TEST(SerialConnection, PacketsOfAConnectionClosedBeforeActivationAreDropped) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  ASSERT_TRUE(pty.write(bytes_of(btd_up("lost") + "\r\n+NAME=R\r\n")));
  ASSERT_TRUE(eventually([&] { return conn->flag_name(); }));
  conn->close(false);
  // Closing before activation gives the queue up, so a late activate() must find nothing to
  // deliver to the owner.
  conn->activate();
  EXPECT_TRUE(owner.packets().empty());
}

TEST(SerialConnection, FailingPacketHandlerDuringActivationEndsTheConnection) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  owner.on_packet = [](const Bytes& packet) {
    if (packet == bytes_of("bad")) throw std::runtime_error("paquete roto");
  };
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  ASSERT_TRUE(pty.write(bytes_of(btd_up("bad") + btd_up("after") + "\r\n+NAME=R\r\n")));
  ASSERT_TRUE(eventually([&] { return conn->flag_name(); }));
  // The queued packets are delivered from within activate(), so the handler's exception arises
  // here. It must not escape to the caller; it comes out as the same kind of read error that a
  // failure on the reader gives.
  conn->activate();
  EXPECT_TRUE(owner.deaths.has("Error leyendo " + pty.slave_path() + ": paquete roto"));
  // Still active, so nothing is left queued for ever.
  EXPECT_TRUE(conn->active());
  conn->close(false);
}

TEST(SerialConnection, FailingPacketHandlerOnTheReaderEndsIt) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  owner.on_packet = [](const Bytes&) { throw std::runtime_error("fallo al guardar"); };
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  conn->activate();
  ASSERT_TRUE(pty.write(bytes_of(btd_up("x"))));
  ASSERT_TRUE(eventually([&] { return owner.deaths.has("Error leyendo " + pty.slave_path() + ": fallo al guardar"); }));
  // The reader has ended: later packets go nowhere.
  ASSERT_TRUE(pty.write(bytes_of(btd_up("y"))));
  conn->close(false);
  // The owner counts a packet even if its handler throws, so "x" is the one packet here; "y" must
  // add neither a packet nor a second error.
  EXPECT_EQ(owner.packets().size(), 1u);
  EXPECT_EQ(owner.deaths.all().size(), 1u);
}

TEST(SerialConnection, BtdIdentityAnswer) {
  sim::ReceiverOptions options;
  options.name = "Receptor Almacen";
  sim::SimulatedReceiver receiver(options);
  test::RecordingOwner owner;
  test::ManualClock clock;
  const auto conn = SerialConnection::create(owner, receiver.port_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  ASSERT_TRUE(conn->send_at_name());
  // The answer comes in on the reader's thread in real time, whereas the wait below measures its
  // 0.5 s on ManualClock. Waiting here first means the flag is already set and that clock can't
  // run out before the answer.
  ASSERT_TRUE(eventually([&] { return conn->flag_name(); }));
  EXPECT_TRUE(_wait_for_name(*conn, 0.5, clock));
  EXPECT_EQ(conn->nombre_receptor(), "Receptor Almacen");
  EXPECT_EQ(receiver.queries(sim::Query::name), 1);
  conn->close(false);
}

TEST(SerialConnection, RfstarRoleAndVersion) {
  struct Case {
    std::string role;
    bool accepted;
  };
  for (const Case& c : {Case{"RECEPTOR", true}, Case{"receptor", true}, Case{"CENTRAL", false}}) {
    sim::ReceiverOptions options;
    options.transport = "rfstar";
    options.role = c.role;
    options.version = "2.4.1";
    sim::SimulatedReceiver receiver(options);
    test::RecordingOwner owner;
    test::ManualClock clock;
    const auto conn = SerialConnection::create(owner, receiver.port_path(), "rfstar");
    ASSERT_TRUE(conn->open(true));
    ASSERT_TRUE(conn->send_at_name());
    ASSERT_TRUE(eventually([&] { return !conn->rfstar_role().empty(); })) << c.role;
    // A CENTRAL role is stored, but sets neither the name flag nor the name. The version query is
    // answered all the same, so it doesn't depend on the role being accepted.
    EXPECT_EQ(conn->flag_name(), c.accepted) << c.role;
    EXPECT_EQ(conn->rfstar_role(), c.accepted ? "RECEPTOR" : "CENTRAL");
    EXPECT_EQ(conn->nombre_receptor(), c.accepted ? "RFSTAR" : "");
    ASSERT_TRUE(conn->send_rfstar_version_query());
    ASSERT_TRUE(eventually([&] { return !conn->rfstar_version().empty(); }));
    EXPECT_TRUE(_wait_for_rfstar_version(*conn, 0.5, clock));
    EXPECT_EQ(conn->rfstar_version(), "2.4.1");
    conn->close(false);
  }
}

TEST(SerialConnection, AnswerWaitsGiveUpAfterTheirTime) {
  sim::ReceiverOptions options;
  options.answer_identity = false;
  sim::SimulatedReceiver receiver(options);
  test::RecordingOwner owner;
  test::ManualClock clock;
  const auto conn = SerialConnection::create(owner, receiver.port_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  ASSERT_TRUE(conn->send_at_name());
  const double before = clock.monotonic();
  EXPECT_FALSE(_wait_for_name(*conn, 0.5, clock));
  EXPECT_FALSE(_wait_for_rfstar_version(*conn, 0.5, clock));
  // Two waits of 0.5 s make 1.0 s; the tolerance leaves room for the waits to overshoot a little.
  // The second wait runs on a BTD connection that never asked for a version, so it must time out
  // too.
  EXPECT_NEAR(clock.monotonic() - before, 1.0, 0.02);
  conn->close(false);
}

TEST(SerialConnection, FarEndClosingIsAReadErrorReportedOnce) {
  sim::SimulatedReceiver receiver;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, receiver.port_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  receiver.unplug();
  ASSERT_TRUE(eventually([&] { return owner.deaths.count_prefix("Error leyendo " + receiver.port_path() + ": ") == 1; }));
  // Writing to the vanished port fails on its own terms.
  EXPECT_FALSE(conn->write(bytes_of("AT+NAME\r\n")));
  EXPECT_TRUE(owner.deaths.has_prefix("Error escribiendo en " + receiver.port_path() + ": "));
  conn->close(false);
  EXPECT_EQ(owner.deaths.count_prefix("Error leyendo "), 1);
}

TEST(SerialConnection, ReadErrorAfterCloseIsNotReported) {
  sim::SimulatedReceiver receiver;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, receiver.port_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  conn->close(false);
  receiver.unplug();
  EXPECT_TRUE(owner.deaths.all().empty());
}

TEST(SerialConnection, WriteThatCannotFinishIsIncomplete) {
  sim::PseudoTerminal pty;  // nobody reads the master: the line fills up
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));
  // 1 << 20 is 1048576, the total after the slash in the message. How many bytes went out first
  // depends on the system's terminal buffer, so the test leaves that number open.
  const Bytes big(1 << 20, 'x');
  EXPECT_FALSE(conn->write(big));
  const auto deaths = owner.deaths.all();
  ASSERT_EQ(deaths.size(), 1u);
  const std::string prefix = "Escritura incompleta en " + pty.slave_path() + " (";
  EXPECT_TRUE(deaths[0].starts_with(prefix)) << deaths[0];
  EXPECT_TRUE(deaths[0].ends_with("/1048576)")) << deaths[0];
  conn->close(false);
}

TEST(SerialConnection, WritesFromManyThreadsNeverInterleave) {
  sim::PseudoTerminal pty;
  test::RecordingOwner owner;
  const auto conn = SerialConnection::create(owner, pty.slave_path(), "btd");
  ASSERT_TRUE(conn->open(true));

  constexpr int threads = 8;
  constexpr int frames_per_thread = 25;
  constexpr std::size_t frame_size = 1500;
  constexpr std::size_t total = threads * frames_per_thread * frame_size;

  Bytes wire;
  // Has to run alongside the writers: 8 * 25 * 1500 = 300000 bytes could fill the line, and writes
  // would end incomplete as in the test above. Only this thread touches wire until it is joined.
  std::thread drain([&] {
    while (wire.size() < total) {
      const Bytes chunk = pty.read(65536, 50);
      if (chunk.empty() && !pty.is_open()) return;
      wire.insert(wire.end(), chunk.begin(), chunk.end());
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&, t] {
      const Bytes frame(frame_size, static_cast<std::uint8_t>('a' + t));
      for (int i = 0; i < frames_per_thread; ++i) {
        if (!conn->write(frame)) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  drain.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(wire.size(), total);
  // Each frame is one run of its thread's byte: every run is a whole number of frames.
  std::size_t run = 1;
  // Runs one index past the end to close the last run; the size test comes first so that wire[i]
  // isn't read there. Two frames in a row from one thread form a run of 3000, which passes, while
  // a frame broken after 700 bytes gives a run of 700, which fails.
  for (std::size_t i = 1; i <= wire.size(); ++i) {
    if (i == wire.size() || wire[i] != wire[i - 1]) {
      ASSERT_EQ(run % frame_size, 0u) << "run of " << run << " at " << i;
      run = 1;
    } else {
      ++run;
    }
  }
  conn->close(false);
}

}  // namespace
}  // namespace tarnel
