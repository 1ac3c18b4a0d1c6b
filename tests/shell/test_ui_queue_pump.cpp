/*
 * Tests how queued requests reach the main window when the pump drains them. The fixture joins a
 * store, a window, a queue and a hand-moved clock. A test puts items, calls _process_queue itself
 * and reads the result off the window's widgets, so timing depends on the manual clock and not on
 * real waiting. The later tests let a modal box run its own event loop inside the drain, and there
 * check ordering, re-entry and stopping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include "support/muestras.h"
#include "foundations/readings.h"
#include "shell/UiQueuePump.h"
#include "shell_gui_support.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Mac kMac({25, 3, 17, 0, 0, 1});

// A debug window over a store with one device of ten samples, and its pump.
class PumpTest : public ::testing::Test {
 protected:
  PumpTest() : store(dir / "tarnel.db") {
    test::ensure_qt_application();
    store.cargar();
    auto device = std::make_shared<Dispositivo>();
    device->configuracion.mac = kMac;
    device->configuracion.nombre = "Sala";
    for (std::int64_t p = 0; p < 10; ++p) {
      // Samples lie a minute apart at positions 0 to 9, so the last is stamped 1742216400 + 540.
      // Position 0 gets no row, which is why the table is later expected to hold nine.
      device->datos_tree.agregar_dato(test::muestra(2816, 1742216400 + 60 * p, true), p);
    }
    store.put(kMac, device);
    // Debug mode matters here: readings() dereferences diagnostics() without a null check.
    window = std::make_unique<MainWindow>(true, store, sync, MainWindowCallbacks{});
    // As the application starts: the first device selected, its readings shown.
    window->refresh_devices();
    pump = std::make_unique<UiQueuePump>(queue, *window, sync, clock,
                                         [this](const std::string& text) { failures.push_back(text); });
  }

  std::string progress_text() const { return window->sync_progress().text().text().toStdString(); }
  ReadingsTableModel& readings() { return window->diagnostics()->readings(); }

  // Runs `inside` once the pump's box is up, from within the box's own loop.
  void when_box_opens(std::function<void(QMessageBox&)> inside) {
    // Call this before the drain that opens the box, since that call does not return until the box
    // closes. The zero timer then fires in the box's loop. What `inside` captures by reference
    // must live until then.
    QTimer::singleShot(0, [this, inside = std::move(inside)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves only this lambda, not the test, so a test that relies on the body
      // having run needs its own flag.
      ASSERT_NE(box, nullptr) << "no message box open";
      inside(*box);
    });
  }

  // Members are destroyed in reverse order: the pump goes first, before the window, queue and
  // failure list it uses, and the directory goes last, after the store whose file lies in it.
  test::TempDir dir;
  MapaStore store;
  test::FixedSyncState sync;
  std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(1000.0);
  UiQueue queue;
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> failures;
  std::unique_ptr<UiQueuePump> pump;
};

TEST_F(PumpTest, DuringADownloadRefreshesAtMostOncePerSecondAndLeavesTheReadingsAlone) {
  QSignalSpy readings_resets(&readings(), &QAbstractItemModel::modelReset);
  sync.sincronizando = true;
  sync.sesion = true;

  // A request every 0.3 s, from 1000.3 to 1003.0: refreshes at 1000.3, 1001.5
  // and 1002.7, each at least a second after the one before.
  std::vector<std::string> shown;
  // At k = 4 the clock reads 1001.2, 0.9 s after the refresh, so the label still shows 1; at k = 5
  // it is 1.2 s and shows 5. Steps of 0.3 never land exactly on one second, so rounding cannot tip
  // the result.
  for (int k = 1; k <= 10; ++k) {
    clock->advance(0.3);
    sync.progreso = {true, k, 100};
    queue.put_refresh();
    pump->_process_queue();
    shown.push_back(progress_text());
  }
  const std::string at1 = "Sincronizando: 1/100 muestras (1 %)";
  const std::string at5 = "Sincronizando: 5/100 muestras (5 %)";
  const std::string at9 = "Sincronizando: 9/100 muestras (9 %)";
  EXPECT_THAT(shown, ElementsAre(at1, at1, at1, at1, at5, at5, at5, at5, at9, at9));
  EXPECT_EQ(readings_resets.count(), 0);
  EXPECT_EQ(window->selected_mac()->to_long(), kMac.to_long()) << "the tabs and panel were refreshed";

  // The download ends 0.6 s after the last refresh: the next request refreshes
  // the panel and the readings table at once.
  sync.sincronizando = false;
  sync.sesion = false;
  sync.progreso = {};
  // The 0 gives "sin muestras nuevas". The timestamp is 13:00 UTC, so the expected 14:00:00 needs
  // a local zone one hour ahead.
  sync.resumen = ResumenSincronizacion{kMac, 0, 1742216400};
  clock->advance(0.3);
  queue.put_refresh();
  pump->_process_queue();
  EXPECT_EQ(progress_text(), "Sincronización completada · sin muestras nuevas · 17/03/2025 14:00:00");
  EXPECT_EQ(readings_resets.count(), 1);
  EXPECT_EQ(readings().rowCount(), 9) << "position 0 is the reserved first sample";
  EXPECT_THAT(failures, IsEmpty());
}

TEST_F(PumpTest, DrainsEveryItemInOrder) {
  window->write_opening_lines("Tarnel", "/datos/tarnel.log", std::nullopt);
  queue.put_log("uno");
  queue.put_receiver(true);
  queue.put_log("dos");
  pump->_process_queue();
  EXPECT_THAT(test::log_view_lines(*window),
              ElementsAre("Aplicación Tarnel iniciada en modo debug | Log persistente: /datos/tarnel.log", "uno", "dos"));
  EXPECT_EQ(window->header().receiver_label().text(), QStringLiteral("Conectado"));
  EXPECT_TRUE(queue.empty());
}

TEST_F(PumpTest, AFailingStoreShowsItsLineWhileItLastsAndIsNotifiedOncePerHour) {
  std::vector<std::string> notices;
  QObject::connect(window.get(), &MainWindow::announced,
                   [&](const QString& text) { notices.push_back(text.toStdString()); });
  const QLabel& line = window->header().storage_label();
  // isVisibleTo tells whether the label would show if the window did, so the check does not need
  // the window on screen. The label is held by reference, so each call reads its current state.
  const auto state = [&] { return std::pair(line.isVisibleTo(window.get()), line.text().toStdString()); };
  EXPECT_EQ(state(), std::pair(false, std::string()));

  queue.put_storage("el disco está lleno");
  pump->_process_queue();
  EXPECT_EQ(state(), std::pair(true, std::string("No se pueden guardar datos: el disco está lleno")));
  EXPECT_EQ(line.objectName(), QStringLiteral("StorageFaultLabel")) << "red through the style sheet";
  EXPECT_THAT(notices, ElementsAre("No se pueden guardar datos: el disco está lleno"));

  // Another reason while it lasts, then back, then failing again within the hour.
  queue.put_storage("otro programa tiene bloqueada la base de datos");
  pump->_process_queue();
  EXPECT_EQ(state().second, "No se pueden guardar datos: otro programa tiene bloqueada la base de datos");
  queue.put_storage(std::nullopt);
  pump->_process_queue();
  EXPECT_EQ(state(), std::pair(false, std::string()));
  // The clock has not moved since the first notice, so this stops one second short of the limit:
  // the line returns but no second notice is sent.
  clock->advance(UiQueuePump::STORAGE_NOTICE_AGAIN_SECONDS - 1);
  queue.put_storage("el disco está lleno");
  pump->_process_queue();
  EXPECT_TRUE(state().first);
  EXPECT_EQ(notices.size(), 1U) << "a disk on the edge of full is told once";

  // Recovery and new failure wait for the same drain, which runs with the clock exactly at the
  // limit, so reaching it is enough. The silent failure before did not restart the hour.
  queue.put_storage(std::nullopt);
  clock->advance(1);
  queue.put_storage("el disco está lleno");
  pump->_process_queue();
  EXPECT_EQ(notices.size(), 2U) << "an hour after the notice, a new failure is told again";
  EXPECT_THAT(failures, IsEmpty());
}

TEST_F(PumpTest, NextRunIsScheduledOnlyAfterTheDrainAndOnlyOnceStarted) {
  pump->_process_queue();
  EXPECT_FALSE(pump->scheduled()) << "not started";
  pump->start();
  EXPECT_FALSE(pump->scheduled()) << "the first run waits for the event loop";
  // The run that start() left to the event loop happens here, and on finishing it schedules the
  // next one.
  QCoreApplication::processEvents();
  EXPECT_TRUE(pump->scheduled());
  pump->_process_queue();
  EXPECT_TRUE(pump->scheduled());
  pump->stop();
  EXPECT_FALSE(pump->scheduled());
}

struct BoxCase {
  const char* name;
  // A pointer to the queue's put method lets one test body serve both kinds of box.
  void (UiQueue::*put)(std::string);
  QMessageBox::Icon icon;
};

class PumpBoxTest : public PumpTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PumpBoxTest, BoxTitledTarnelOverTheWindowHoldsBackWhatFollows) {
  pump->start();
  // The first run is used up on an empty queue, so the items put next are left for the explicit
  // call below.
  QCoreApplication::processEvents();
  (queue.*GetParam().put)("Exportación terminada");
  queue.put_log("detrás");
  bool inspected = false;
  when_box_opens([&](QMessageBox& box) {
    inspected = true;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("TARNEL"));
    EXPECT_EQ(box.text(), QStringLiteral("Exportación terminada"));
    EXPECT_EQ(box.icon(), GetParam().icon);
    EXPECT_EQ(box.parentWidget(), window.get());
    EXPECT_THAT(test::log_view_lines(*window), IsEmpty()) << "the item behind the box waits";
    EXPECT_TRUE(pump->busy());
    EXPECT_FALSE(pump->scheduled());
    pump->_process_queue();  // a run from inside the box does nothing
    EXPECT_THAT(test::log_view_lines(*window), IsEmpty());
    // Put while the box is open, this item is still taken by the outer drain, after "detrás".
    queue.put_log("durante");
    // Ends the box's loop, which lets the outer _process_queue go on with the waiting items.
    box.accept();
  });
  pump->_process_queue();
  // Without this the test could pass over the checks in the lambda if it never ran.
  EXPECT_TRUE(inspected);
  EXPECT_THAT(test::log_view_lines(*window), ElementsAre("detrás", "durante"));
  EXPECT_FALSE(pump->busy());
  EXPECT_TRUE(pump->scheduled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PumpBoxTest,
                         ::testing::Values(BoxCase{"info", &UiQueue::put_info, QMessageBox::Information},
                                           BoxCase{"error", &UiQueue::put_error, QMessageBox::Critical}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PumpTest, StopClosesTheOpenBoxAndDropsWhatWaitsBehindIt) {
  pump->start();
  QCoreApplication::processEvents();
  queue.put_error("No se pudo exportar");
  queue.put_log("detrás");
  // Nothing accepts the box here: stop() itself has to close it, or the _process_queue call below
  // would not return.
  when_box_opens([&](QMessageBox& /*box*/) { pump->stop(); });
  pump->_process_queue();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_THAT(test::log_view_lines(*window), IsEmpty());
  EXPECT_FALSE(pump->busy());
  EXPECT_FALSE(pump->scheduled());
}

}  // namespace
}  // namespace tarnel
