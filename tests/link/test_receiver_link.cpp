/*
 * Drives a ReceiverLink against simulated receivers, or ports that cannot be opened, and checks
 * how it finds, keeps, loses and recovers a receiver. Unless a test calls start(), it does the
 * scan thread's work itself: it sets the link running, makes a first pass that notes the port,
 * moves the clock past the settling time and makes a second pass that may probe. Results are read
 * from the port records, the simulator's query counts, the log lines and the reported states. Open
 * connections still have reader threads, so whatever those cause is awaited with eventually().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "LinkUnderTest.h"
#include "SimulatedReceiver.h"
#include "foundations/text.h"
#include "link/ReceiverLink.h"
#include "link/link_constants.h"
#include "link/receiver_ports.h"
#include "link/text_decoding.h"
#include "link_test_support.h"
#include "support/ManualClock.h"

namespace tarnel {
namespace {

using test::eventually;
using test::LinkUnderTest;
using test::settle_and_scan;

// With a serial number the port records know this port as, for example, "10C4:EA60:SN=SN1",
// whatever its device name. That is what lets a receiver be followed from one socket to another.
PortInfo cp210x_port(const std::string& device, std::optional<std::string> serial = std::nullopt) {
  PortInfo port;
  port.device = device;
  port.vid = 0x10C4;
  port.pid = 0xEA60;
  port.serial_number = std::move(serial);
  return port;
}

// Without ids or a serial number the identity falls back to "PORT=" and the upper-case path, so
// such a port is remembered by its name alone.
PortInfo extra_port(const std::string& device) {
  PortInfo port;
  port.device = device;
  return port;
}

// The default vendor id is not the CP210x one, so a port made this way has to be recognised by its
// product text.
PortInfo described_port(const std::string& device, std::string product, int vid = 0x1234) {
  PortInfo port;
  port.device = device;
  port.vid = vid;
  port.pid = 0x0001;
  port.product = std::move(product);
  return port;
}

sim::ReceiverOptions rfstar_receiver() {
  sim::ReceiverOptions options;
  options.transport = "rfstar";
  options.version = "3.1";
  return options;
}

TEST(ReceiverLink, NewPortSettlesBeforeAnRfstarReceiverIsFound) {
  sim::SimulatedReceiver receiver(rfstar_receiver());
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({described_port(receiver.port_path(), "TARNEL Receptor")});
  t.link._set_running(true);

  // The first pass only starts the settling time. About 1.8 s later the port must still be
  // untouched, and at about 2.1 s it is probed.
  t.link._scan_once();
  clock->advance(1.8);
  t.link._scan_once();
  EXPECT_FALSE(t.link.conn());
  EXPECT_EQ(receiver.identity_queries(), 0);

  clock->advance(0.3);
  t.link._scan_once();
  const auto conn = t.link.conn();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->transport, "rfstar");
  EXPECT_TRUE(conn->active());
  EXPECT_TRUE(t.logs.has("Receptor RFSTAR encontrado en " + receiver.port_path() + " | firmware=3.1 | rol=RECEPTOR"));
  EXPECT_EQ(t.states(), std::vector<bool>{true});
  // RFSTAR is tried first, with the role query. Its answer ends the probe, so the name query that
  // belongs to BTD is never sent.
  EXPECT_EQ(receiver.queries(sim::Query::name), 0);
}

TEST(ReceiverLink, RfstarWithoutVersionIsAccepted) {
  sim::ReceiverOptions options = rfstar_receiver();
  // The version is extra information: without it the receiver is still accepted, and the log line
  // says "desconocida" in its place.
  options.answer_version = false;
  sim::SimulatedReceiver receiver(options);
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());
  EXPECT_TRUE(
      t.logs.has("Receptor RFSTAR encontrado en " + receiver.port_path() + " | firmware=desconocida | rol=RECEPTOR"));
}

TEST(ReceiverLink, BtdIsTriedWhenRfstarGetsNoAnswerAndIsRememberedAfterwards) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);

  // This shared pointer keeps the connection object alive after the link lets go of it, so
  // running() can still be checked below.
  auto conn = t.link.conn();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->transport, "btd");
  // One role query went unanswered before the name query succeeded. These counts are the baseline
  // for the second connection, where only the name count may grow.
  EXPECT_EQ(receiver.queries(sim::Query::role), 1);
  EXPECT_EQ(receiver.queries(sim::Query::name), 1);
  EXPECT_TRUE(t.logs.has("Receptor BTD encontrado en " + receiver.port_path() + ", nombre: TARNEL"));
  const std::string identity = "PORT=" + ascii_upper(receiver.port_path());
  EXPECT_EQ(t.link.port_records().known_transport(identity), "btd");

  // After a dead connection the same receiver settles again and gets btd alone.
  t.link.mark_connection_dead("Prueba", conn.get());
  EXPECT_TRUE(t.logs.has("Prueba. Se reiniciara la conexion."));
  EXPECT_FALSE(t.link.conn());
  EXPECT_FALSE(conn->running());
  EXPECT_EQ(t.hooks.resets.load(), 1);
  // A pass straight after the death must find nothing, because the cooldown has not run out.
  t.link._scan_once();
  EXPECT_FALSE(t.link.conn());
  clock->advance(USB_RECONNECT_COOLDOWN_SECONDS + 0.1);
  t.link._scan_once();
  ASSERT_TRUE(t.link.conn());
  // Still 1: the remembered transport spares the RFSTAR attempt and its wait for an answer.
  EXPECT_EQ(receiver.queries(sim::Query::role), 1);
  EXPECT_EQ(receiver.queries(sim::Query::name), 2);
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false, true}));
}

TEST(ReceiverLink, ReceiverMovedToAnotherPortIsRecognisedByItsSerialNumber) {
  sim::SimulatedReceiver first;
  sim::SimulatedReceiver second;
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({cp210x_port(first.port_path(), "TRX-0001")});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());

  // Unplugged: the reader notices and the connection dies.
  first.unplug();
  // The death is handled on the reader's thread, so the test polls for the second state. The log
  // is then read without polling, which relies on the line being written before the state is
  // reported.
  ASSERT_TRUE(eventually([&] { return t.states().size() == 2; }));
  EXPECT_FALSE(t.link.conn());
  const auto lines = t.logs.all();
  // The middle of the line is the system's error text, which can vary, so only the start and the
  // end are compared.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with("Error leyendo " + first.port_path() + ": ") && l.ends_with(". Se reiniciara la conexion.");
  }));
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false}));

  // Plugged into another socket: a new port name, the same serial number.
  t.set_ports({cp210x_port(second.port_path(), "TRX-0001")});
  // The cooldown belongs to the serial number and not to the device name, so a new port name does
  // not get round it.
  t.link._scan_once();
  EXPECT_FALSE(t.link.conn());  // still cooling down
  clock->advance(USB_RECONNECT_COOLDOWN_SECONDS + 0.1);
  t.link._scan_once();
  ASSERT_TRUE(t.link.conn());
  EXPECT_EQ(t.link.conn()->port_name, second.port_path());
  EXPECT_TRUE(t.logs.has("Receptor USB detectado de nuevo: " + first.port_path() + " -> " + second.port_path()));
  EXPECT_EQ(second.queries(sim::Query::role), 0);  // its remembered transport only
}

TEST(ReceiverLink, UnansweredPingsDeclareTheConnectionDeadOnce) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({cp210x_port(receiver.port_path(), "TRX-0002")});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());

  // One answered ping per step; the returned value is the pause before the next step.
  EXPECT_DOUBLE_EQ(t.link._scan_step(), PING_INTERVAL_SECONDS);  // answered ping
  EXPECT_TRUE(t.link.conn());

  receiver.set_answering(false);
  const int queries_before = receiver.queries(sim::Query::name);
  // The whole ping sequence runs inside this one step: a first query and two retries, three in
  // all. Only the retries are announced, as (2/3) and (3/3). The step still returns the ping
  // interval although the connection is gone by then.
  EXPECT_DOUBLE_EQ(t.link._scan_step(), PING_INTERVAL_SECONDS);
  EXPECT_FALSE(t.link.conn());
  EXPECT_EQ(receiver.queries(sim::Query::name) - queries_before, 3);
  EXPECT_EQ(t.logs.count("Sin respuesta ping del Receptor. Reintentando (2/3)..."), 1);
  EXPECT_EQ(t.logs.count("Sin respuesta ping del Receptor. Reintentando (3/3)..."), 1);
  EXPECT_EQ(t.logs.count("Receptor sin respuesta tras 3 intentos. Se reiniciara la conexion."), 1);
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false}));
  const std::string identity = "10C4:EA60:SN=TRX-0002";
  // Both values are optional and are read without a check, so the records must still hold this
  // identity after the death.
  EXPECT_GE(*t.link.port_records().retry_after(identity) - *t.link.port_records().first_seen(identity),
            USB_RECONNECT_COOLDOWN_SECONDS);

  receiver.set_answering(true);
  // With no connection the step makes a search pass instead of a ping. The receiver answers again
  // by now, but the cooldown keeps it from being probed.
  EXPECT_DOUBLE_EQ(t.link._scan_step(), SCAN_INTERVAL_SECONDS);
  EXPECT_FALSE(t.link.conn());  // no sooner than 2 s later
  clock->advance(USB_RECONNECT_COOLDOWN_SECONDS + 0.1);
  t.link._scan_step();
  EXPECT_TRUE(t.link.conn());
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false, true}));
}

// Covers the three branches of a step: no connection leads to a search pass, a download to a
// watchdog step, and an idle connection to a ping. Each branch has its own pause.
TEST(ReceiverLink, ScanStepFollowsTheLoopTable) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._set_running(true);

  EXPECT_DOUBLE_EQ(t.link._scan_step(), SCAN_INTERVAL_SECONDS);  // no connection: a pass
  clock->advance(USB_PORT_SETTLE_SECONDS + 0.1);
  t.link._scan_step();
  ASSERT_TRUE(t.link.conn());

  t.hooks.sincronizando = true;
  const int queries = receiver.identity_queries();
  EXPECT_DOUBLE_EQ(t.link._scan_step(), WATCHDOG_INTERVAL_SECONDS);
  EXPECT_EQ(t.hooks.watchdog_steps.load(), 1);
  EXPECT_EQ(receiver.identity_queries(), queries);  // no ping during a download

  t.hooks.sincronizando = false;
  EXPECT_DOUBLE_EQ(t.link._scan_step(), PING_INTERVAL_SECONDS);
  // Exactly one more query than before the download: the ping is resumed, and none are made up
  // for.
  EXPECT_EQ(receiver.identity_queries(), queries + 1);
}

TEST(ReceiverLink, PacketsOfTheCurrentConnectionReachTheHooks) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());
  const Bytes packet{ENVIAR_CONFIG, 1, 2, 3, 4, 5, 6, 0x77};
  ASSERT_TRUE(receiver.send_packet(packet));
  ASSERT_TRUE(eventually([&] { return !t.hooks.packets().empty(); }));
  // The hook gets the packet byte for byte, with its first and last bytes, but without the framing
  // of the transport.
  EXPECT_EQ(t.hooks.packets(), std::vector<Bytes>{packet});

  // The handler runs outside the test's own flow of control, so the bytes it stores are guarded by
  // a lock on both sides.
  std::mutex mutex;
  Bytes sent;
  receiver.set_packet_handler([&](const Bytes& p) {
    const std::lock_guard lock(mutex);
    sent = p;
  });
  ASSERT_TRUE(t.link.conn()->send_frame(RECIBIR_TIMESTAMP, Bytes{9, 8}));
  ASSERT_TRUE(eventually([&] {
    const std::lock_guard lock(mutex);
    return !sent.empty();
  }));
  const std::lock_guard lock(mutex);
  // send_frame() puts the command in front and appends the XOR of command and payload. Since 9 ^ 8
  // is 1, the last byte is the command with its lowest bit flipped. The cast is there because ^
  // yields an int.
  EXPECT_EQ(sent, (Bytes{RECIBIR_TIMESTAMP, 9, 8, static_cast<std::uint8_t>(RECIBIR_TIMESTAMP ^ 9 ^ 8)}));
}

TEST(ReceiverLink, DestructionWaitsForAReaderStillHandlingAPacket) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>();
  // These flags are shared by the reader, the destroying thread and the test, and are declared
  // before the link so that they outlive it.
  std::atomic<bool> inside{false};
  std::atomic<bool> destroying{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyed_while_inside{false};
  std::atomic<bool> left{false};
  auto t = std::make_unique<LinkUnderTest>(clock);
  t->hooks.on_packet = [&](const Bytes&) {
    inside = true;
    // Stay inside until destruction has begun, then outstay close()'s own 0.35 s
    // wait, so that a destructor that does not wait for the reader gets to finish.
    eventually([&] { return destroying.load(); });
    // In the expected case this times out after 500 ms and gives false, because the destructor is
    // blocked until this handler returns. A destructor that gave up after 0.35 s would set the
    // flag about 0.15 s before the timeout.
    destroyed_while_inside = eventually([&] { return destroyed.load(); }, std::chrono::milliseconds(500));
    left = true;
  };
  t->set_ports({extra_port(receiver.port_path())});
  t->link._set_running(true);
  settle_and_scan(t->link, *clock);
  ASSERT_TRUE(t->link.conn());
  ASSERT_TRUE(receiver.send_packet(Bytes{ENVIAR_CONFIG, 1, 2}));
  ASSERT_TRUE(eventually([&] { return inside.load(); }));
  std::thread destroyer([&] {
    // Must be set before reset(): the handler waits for it, and the destructor waits for the
    // handler.
    destroying = true;
    t.reset();
    destroyed = true;
  });
  destroyer.join();
  // Already true when the destructor waited. If it did not, this keeps the test from ending while
  // the handler still uses its local variables.
  ASSERT_TRUE(eventually([&] { return left.load(); }));
  EXPECT_FALSE(destroyed_while_inside.load());
}

TEST(ReceiverLink, CandidateRulesAndOrder) {
  sim::SimulatedReceiver a;
  sim::SimulatedReceiver b;
  // The simulator's port names are not known in advance, so the test sorts them and then looks up
  // which receiver has which name.
  const std::string low = std::min(a.port_path(), b.port_path());
  const std::string high = std::max(a.port_path(), b.port_path());
  sim::SimulatedReceiver& low_rx = a.port_path() == low ? a : b;
  sim::SimulatedReceiver& high_rx = a.port_path() == low ? b : a;
  sim::SimulatedReceiver plain;

  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  // Both match the descriptor; the CP210x one goes first although its name sorts last.
  // A CP210x port without the descriptor is not probed at all.
  PortInfo cp210x_described = described_port(high, "tarnel  RECEPTOR", 0x10C4);
  cp210x_described.pid = 0xEA60;
  // Capitals, outer spaces and a doubled inner space all differ from the descriptor, and both
  // ports must match it nonetheless.
  t.set_ports({described_port(low, " TARNEL Receptor "), cp210x_described, cp210x_port(plain.port_path())});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());
  EXPECT_EQ(t.link.conn()->port_name, high);
  // The pass ends with the first receiver that is accepted, so the port next in line gets no
  // query.
  EXPECT_EQ(low_rx.identity_queries(), 0);
  // Other tests connect through a bare CP210x port when it is listed alone; here it stays
  // untouched because described ports are present.
  EXPECT_EQ(plain.identity_queries(), 0);
  EXPECT_GT(high_rx.identity_queries(), 0);
}

TEST(ReceiverLink, PreferredReceiverIsTriedFirst) {
  sim::SimulatedReceiver a;
  sim::SimulatedReceiver b;
  const std::string low = std::min(a.port_path(), b.port_path());
  const std::string high = std::max(a.port_path(), b.port_path());
  sim::SimulatedReceiver& low_rx = a.port_path() == low ? a : b;

  const auto clock = std::make_shared<test::ScaledClock>();
  LinkUnderTest t(clock);
  // Only the port whose name sorts last is offered at first, so it becomes the preferred one.
  // Later it must win against a port that would come first by name.
  t.set_ports({extra_port(high)});
  t.link._set_running(true);
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());
  t.link.mark_connection_dead("Prueba", t.link.conn().get());

  t.set_ports({extra_port(low), extra_port(high)});
  // Both ports are past their waiting times when the probing pass runs, so the choice rests on
  // preference and not on which one was ready.
  settle_and_scan(t.link, *clock);
  ASSERT_TRUE(t.link.conn());
  EXPECT_EQ(t.link.conn()->port_name, high);
  EXPECT_EQ(low_rx.identity_queries(), 0);
}

TEST(ReceiverLink, FailedProbesBackOffAndLogAtMostEveryFiveSeconds) {
  // The clock moves only when told to, which allows the delays to be compared exactly.
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  LinkUnderTest t(clock);
  const std::string device = "/nonexistent/ttyTarnel0";
  const std::string identity = "10C4:EA60:SN=SN1";
  t.set_ports({cp210x_port(device, "SN1")});
  t.link._set_running(true);

  t.link._scan_once();
  clock->advance(USB_PORT_SETTLE_SECONDS);
  const std::string line_prefix = "Receptor USB detectado en " + device + ", pero el puerto no esta listo: ";
  // The delay doubles from 0.5 s and is capped at 5 s.
  const double delays[] = {0.5, 1.0, 2.0, 4.0, 5.0, 5.0};
  // The probes fall at 0, 0.5, 1.5, 3.5, 7.5 and 12.5 s. The first one logs, the next three are
  // within 5 s of that line, the fifth is 7.5 s after it, and the sixth is exactly 5 s after the
  // second line, which is enough.
  const int lines_after[] = {1, 1, 1, 1, 2, 3};
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    const double now = clock->monotonic();
    t.link._scan_once();
    EXPECT_EQ(t.link.port_records().failures(identity), static_cast<int>(i + 1));
    ASSERT_TRUE(t.link.port_records().retry_after(identity));
    EXPECT_DOUBLE_EQ(*t.link.port_records().retry_after(identity) - now, delays[i]) << i;
    EXPECT_EQ(t.logs.count_prefix(line_prefix), lines_after[i]) << i;
    // Nothing is probed before the retry time.
    clock->advance(delays[i] - 0.01);
    // This pass comes 0.01 s before the retry time and must leave the failure count as it is.
    t.link._scan_once();
    EXPECT_EQ(t.link.port_records().failures(identity), static_cast<int>(i + 1));
    clock->advance(0.01);
  }
  const auto lines = t.logs.all();
  EXPECT_TRUE(lines.back().ends_with(". Se reintentara automaticamente.")) << lines.back();
  EXPECT_TRUE(t.states().empty());  // failed probes never report the receiver
}

TEST(ReceiverLink, SilentPortFailsWithItsDetailOnBothTransports) {
  sim::ReceiverOptions options;
  // The port opens normally but no identity query is answered, so the failure carries its own
  // detail instead of an error from opening.
  options.answer_identity = false;
  sim::SimulatedReceiver receiver(options);
  const auto clock = std::make_shared<test::ManualClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._set_running(true);
  t.link._scan_once();
  clock->advance(USB_PORT_SETTLE_SECONDS);
  t.link._scan_once();
  EXPECT_FALSE(t.link.conn());
  // Both transports are tried within one pass, and together they count as a single failed probe
  // with one log line.
  EXPECT_EQ(receiver.queries(sim::Query::role), 1);
  EXPECT_EQ(receiver.queries(sim::Query::name), 1);
  EXPECT_TRUE(t.logs.has("Receptor USB detectado en " + receiver.port_path() +
                         ", pero el puerto no esta listo: el receptor aun no responde. Se reintentara "
                         "automaticamente."));
}

TEST(ReceiverLink, UnpluggedFailingPortStartsAfresh) {
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  LinkUnderTest t(clock);
  const PortInfo port = cp210x_port("/nonexistent/ttyTarnel1", "SN2");
  const std::string identity = "10C4:EA60:SN=SN2";
  t.set_ports({port});
  t.link._set_running(true);
  t.link._scan_once();
  clock->advance(USB_PORT_SETTLE_SECONDS);
  t.link._scan_once();
  clock->advance(0.5);
  t.link._scan_once();
  EXPECT_EQ(t.link.port_records().failures(identity), 2);

  // A pass that no longer sees the port wipes its failures, its retry time and its first sighting.
  t.set_ports({});
  t.link._scan_once();
  EXPECT_EQ(t.link.port_records().failures(identity), 0);
  EXPECT_FALSE(t.link.port_records().retry_after(identity));
  EXPECT_FALSE(t.link.port_records().first_seen(identity));

  t.set_ports({port});
  t.link._scan_once();
  // The port has to settle again from its new first sighting; 0.01 s short of that it is still not
  // probed.
  clock->advance(USB_PORT_SETTLE_SECONDS - 0.01);
  t.link._scan_once();
  EXPECT_EQ(t.link.port_records().failures(identity), 0);
  clock->advance(0.01);
  const double now = clock->monotonic();
  t.link._scan_once();
  EXPECT_EQ(t.link.port_records().failures(identity), 1);
  // Back to the first delay. Had the two earlier failures been kept, this third one would have
  // given 2 s.
  EXPECT_DOUBLE_EQ(*t.link.port_records().retry_after(identity) - now, 0.5);
}

TEST(ReceiverLink, DeathOfAConnectionThatIsNotCurrentOnlyClosesIt) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ManualClock>();
  LinkUnderTest t(clock);
  // Opened directly and never accepted, so the link does not regard it as its current connection.
  const auto stray = SerialConnection::create(t.link, receiver.port_path());
  ASSERT_TRUE(stray->open(true));
  t.link.mark_connection_dead("Error leyendo x: y", stray.get());
  EXPECT_FALSE(stray->running());
  // No log line, no state and no reset: a late error from an old connection must not disturb the
  // session of the present one.
  EXPECT_TRUE(t.logs.all().empty());
  EXPECT_TRUE(t.states().empty());
  EXPECT_EQ(t.hooks.resets.load(), 0);

  // Without a connection named, the reason is logged and the session cleared.
  t.link.mark_connection_dead("Lote sin respuesta", nullptr);
  // A null connection stands for the session as a whole, so the full sequence runs even though
  // nothing is connected.
  EXPECT_EQ(t.logs.all(), std::vector<std::string>{"Lote sin respuesta. Se reiniciara la conexion."});
  EXPECT_EQ(t.states(), std::vector<bool>{false});
  EXPECT_EQ(t.hooks.resets.load(), 1);
}

TEST(ReceiverLink, StopClosesTheConnectionAndReportsTheReceiverGone) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ScaledClock>(20.0);
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link.start();
  EXPECT_TRUE(t.link.running());
  ASSERT_TRUE(eventually([&] { return t.link.conn() != nullptr; }));
  // The connection can become visible before its state has been reported, so each is awaited
  // separately. Stopping between the two would make the list of states unpredictable.
  ASSERT_TRUE(eventually([&] { return !t.states().empty(); }));
  const auto conn = t.link.conn();
  t.link.stop();
  EXPECT_FALSE(t.link.running());
  EXPECT_FALSE(t.link.conn());
  EXPECT_FALSE(conn->running());
  EXPECT_TRUE(t.logs.has("Puerto " + receiver.port_path() + " cerrado"));
  EXPECT_EQ(t.states(), (std::vector<bool>{true, false}));
  // Only a lower bound is checked, since the exact number of resets is not part of what stop()
  // promises here.
  EXPECT_GE(t.hooks.resets.load(), 1);
}

TEST(ReceiverLink, ScanThreadOutlivesUnexpectedErrors) {
  // Atomic because the scan thread counts while the test reads, and declared before the link
  // because the lister refers to it.
  std::atomic<int> calls{0};
  const auto clock = std::make_shared<test::ManualClock>();
  LinkUnderTest t(clock, [&calls]() -> std::optional<std::vector<PortInfo>> {
    if (++calls <= 2) throw std::runtime_error("enumeracion rota");
    return std::vector<PortInfo>{};
  });
  t.link.start();
  // The first two listings throw, so a fourth call proves that the thread went on searching
  // normally after the errors.
  ASSERT_TRUE(eventually([&] { return calls.load() >= 4; }));
  t.link.stop();
  EXPECT_EQ(t.logs.count("Error inesperado en la busqueda del receptor: enumeracion rota"), 2);
}

TEST(ReceiverLink, UnavailableEnumerationIsLoggedAndPausesFiveSeconds) {
  const auto clock = std::make_shared<test::ManualClock>();
  // An empty optional means that ports cannot be listed at all; an empty vector would mean that
  // there are none.
  LinkUnderTest t(clock, [] { return std::optional<std::vector<PortInfo>>(); });
  t.link._set_running(true);
  t.link._scan_once();
  EXPECT_EQ(t.logs.count_prefix("La biblioteca de puertos serie (Qt Serial Port) no esta instalada"), 1);
  // The pause is spent on the link's clock, so the manual clock can report it without the test
  // really waiting.
  EXPECT_NEAR(clock->slept(), ENUMERATION_UNAVAILABLE_PAUSE_SECONDS, 1e-9);
}

// The link is never set running here, so even a settled port with a working receiver gets no
// query, and no failure is recorded against it.
TEST(ReceiverLink, NotRunningEndsThePassBeforeAnyProbe) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ManualClock>();
  LinkUnderTest t(clock);
  t.set_ports({extra_port(receiver.port_path())});
  t.link._scan_once();
  clock->advance(USB_PORT_SETTLE_SECONDS);
  t.link._scan_once();
  EXPECT_EQ(receiver.identity_queries(), 0);
  EXPECT_EQ(t.link.port_records().failures("PORT=" + ascii_upper(receiver.port_path())), 0);
}

TEST(ReceiverLink, ConnectionOpenedByHandIsAcceptedAndClosedWithTheLink) {
  sim::SimulatedReceiver receiver;
  const auto clock = std::make_shared<test::ManualClock>();
  // Declared outside the inner block so that the connection can still be examined after the link
  // is destroyed.
  std::shared_ptr<SerialConnection> conn;
  {
    LinkUnderTest t(clock);
    conn = SerialConnection::create(t.link, receiver.port_path(), "btd");
    ASSERT_TRUE(conn->open(true));
    // Skips the search and its probe. The transport comes from create(), and no name was read, so
    // the log line ends with an empty one.
    t.link._accept(conn);
    EXPECT_EQ(t.link.conn(), conn);
    EXPECT_TRUE(conn->active());
    EXPECT_TRUE(t.logs.has("Receptor BTD encontrado en " + receiver.port_path() + ", nombre: "));
    EXPECT_EQ(t.states(), std::vector<bool>{true});
    // The zero byte near the end shows that the packet is passed on by its length and not cut at a
    // zero.
    const Bytes packet = {0x01, 1, 2, 3, 4, 5, 6, 0x00, 0x0B, 0x0C};
    ASSERT_TRUE(receiver.send_packet(packet));
    ASSERT_TRUE(eventually([&] { return t.hooks.packets().size() == 1; }));
    EXPECT_EQ(t.hooks.packets().front(), packet);
  }
  // Leaving the block destroyed the link, which must stop the reader and release the port even
  // while someone else still holds the connection.
  EXPECT_FALSE(conn->running());
  EXPECT_FALSE(conn->has_port());
}

}  // namespace
}  // namespace tarnel
