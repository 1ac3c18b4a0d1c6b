// The inactivity watchdog over a real store (SQLite) and a Bot API on loopback
// TLS, with an injected wall clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EntornoTelegram.h"
#include "foundations/time_texts.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "storage/MapaStore.h"
#include "support/eventually.h"

namespace tarnel::test {
namespace {

constexpr std::int64_t CHAT = 55;

class InactivityMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    env.token_local_plano(BOT_A, TOKEN_A);
    env.registrados("[55]");
    store = abrir_store();
    cliente_nuevo();
  }

  // A Telegram client for the files as they are now, as the only channel of
  // an outbox on the store's database (its threads not started).
  void cliente_nuevo() {
    avisos.reset();
    telegram = env.cliente();
    avisos = std::make_unique<DifusorAvisos>(env.log.fn(), reloj);
    avisos->anadir_canal(telegram->canal_avisos());
    avisos->abrir(env.dir / "tarnel.db");
  }

  // What reached the chat once the outbox has delivered what it holds.
  std::vector<std::string> enviados() {
    avisos->entregar_pendientes();
    return env.api.enviados_a(CHAT);
  }

  std::unique_ptr<MapaStore> abrir_store() {
    auto s = std::make_unique<MapaStore>(env.dir / "tarnel.db");
    s->cargar();
    return s;
  }

  // A device whose last synchronisation was `hace` seconds before the clock's
  // now, written in the form the sync engine writes.
  std::shared_ptr<Dispositivo> dispositivo(const std::string& decimal, const std::string& nombre,
                                           const std::string& ultima_sincro) {
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = Mac::from_decimal_string(decimal);
    d->configuracion.set_nombre(nombre);
    d->ultima_sincro = ultima_sincro;
    store->put(d->get_mac(), d);
    return d;
  }

  std::string hace(std::int64_t segundos, const char* formato = "%d/%m/%Y %H:%M") const {
    return format_local_time(reloj->wall_seconds() - segundos, formato).value();
  }

  InactivityMonitor monitor() { return InactivityMonitor(*store, *avisos, env.log.fn(), reloj); }

  EntornoTelegram env;
  std::unique_ptr<TelegramClient> telegram;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<DifusorAvisos> avisos;
  // 17/03/2025 14:00:00 in Madrid: a whole minute.
  std::shared_ptr<ManualClock> reloj = std::make_shared<ManualClock>(1000.0, 1742216400);
};

TEST_F(InactivityMonitorTest, WarnsOnceThreeHoursHavePassed) {
  ASSERT_EQ(hace(0), "17/03/2025 14:00");
  const auto exacto = dispositivo("250317000001", "Exacto", hace(10800));
  const auto casi = dispositivo("250317000002", "Casi", hace(10740));
  const auto segundos = dispositivo("250317000003", "Segundos", hace(10801, "%d/%m/%Y %H:%M:%S"));
  const auto nunca = dispositivo("250317000004", "Nunca", "");
  const auto raro = dispositivo("250317000005", "Raro", "2025-03-17 09:00");
  const auto avisado = dispositivo("250317000006", "Avisado", hace(20000));
  avisado->aviso_inactividad_sync_enviado = true;
  store->guardar_dispositivo(*avisado);

  monitor().comprobar();
  EXPECT_EQ(enviados(), (std::vector<std::string>{
                                          "Dispositivo Exacto >3h sin sincronizar. Ultima sync: 17/03/2025 11:00",
                                          "Dispositivo Segundos >3h sin sincronizar. Ultima sync: 17/03/2025 10:59:59",
                                      }));
  EXPECT_TRUE(exacto->aviso_inactividad_sync_enviado);
  EXPECT_FALSE(casi->aviso_inactividad_sync_enviado);
  EXPECT_TRUE(segundos->aviso_inactividad_sync_enviado);
  EXPECT_FALSE(nunca->aviso_inactividad_sync_enviado);
  EXPECT_FALSE(raro->aviso_inactividad_sync_enviado);
  EXPECT_TRUE(env.log.con("Watchdog sync").empty());

  // After a restart the stored flags hold: no second warning.
  store = abrir_store();
  const auto recargado = store->obtener(exacto->get_mac());
  ASSERT_NE(recargado, nullptr);
  EXPECT_TRUE(recargado->aviso_inactividad_sync_enviado);
  monitor().comprobar();
  EXPECT_EQ(enviados().size(), 2U);
}

TEST_F(InactivityMonitorTest, ASyncAfterAWarningSendsOneReturnMessage) {
  const auto d = dispositivo("250317000001", "Camara", hace(10800));
  const auto tranquilo = dispositivo("250317000002", "Tranquilo", hace(60));
  auto m = monitor();
  m.comprobar();
  ASSERT_EQ(enviados().size(), 1U);

  {
    const auto lock = store->bloquear();  // the sync engine calls under the device lock
    m.on_sync_recibida(*d);
    m.on_sync_recibida(*d);
    m.on_sync_recibida(*tranquilo);
  }
  const auto llegados = enviados();
  ASSERT_EQ(llegados.size(), 2U);
  EXPECT_EQ(llegados[1], "Dispositivo Camara vuelve a sincronizar.");
  EXPECT_FALSE(d->aviso_inactividad_sync_enviado);
  EXPECT_TRUE(InactivityMonitor::leer_ultima_sincro(d->ultima_sincro).has_value());
  store = abrir_store();
  const auto guardado = store->obtener(d->get_mac());
  EXPECT_FALSE(guardado->aviso_inactividad_sync_enviado);
  EXPECT_EQ(guardado->ultima_sincro, d->ultima_sincro);

  // A new silence of three hours warns again (both synchronised just now).
  const auto desde = std::max(InactivityMonitor::leer_ultima_sincro(d->ultima_sincro).value(),
                              InactivityMonitor::leer_ultima_sincro(tranquilo->ultima_sincro).value());
  reloj->set_wall(desde + 10800);
  monitor().comprobar();
  const auto despues = enviados();
  ASSERT_EQ(despues.size(), 4U);
  EXPECT_EQ(despues[2], "Dispositivo Camara >3h sin sincronizar. Ultima sync: " + d->ultima_sincro);
  EXPECT_EQ(despues[3], "Dispositivo Tranquilo >3h sin sincronizar. Ultima sync: " + tranquilo->ultima_sincro);
}

// Three hours are counted on the monotonic clock: moving the wall clock
// forward warns of nothing, and a last synchronisation later than now (the
// clock was set back since) counts from now, not from a time to come.
TEST_F(InactivityMonitorTest, AClockChangeNeitherRaisesNorHoldsBackTheWarning) {
  const auto adelantado = dispositivo("250317000001", "Camara", hace(60));
  const auto atrasado = dispositivo("250317000002", "Sala", hace(-24 * 3600));
  auto m = monitor();
  m.comprobar();
  reloj->set_wall(reloj->wall_seconds() + 4 * 3600);
  m.comprobar();
  EXPECT_TRUE(enviados().empty()) << "four hours forward at once are no silence";
  reloj->advance(3 * 3600 - 61);
  m.comprobar();
  EXPECT_TRUE(enviados().empty());
  reloj->advance(1);
  m.comprobar();
  EXPECT_EQ(enviados(), std::vector<std::string>{"Dispositivo Camara >3h sin sincronizar. Ultima sync: " +
                                                 adelantado->ultima_sincro});
  reloj->advance(59);
  m.comprobar();
  EXPECT_EQ(enviados().size(), 1U);
  reloj->advance(1);
  m.comprobar();
  const auto llegados = enviados();
  ASSERT_EQ(llegados.size(), 2U) << "three hours after it was first seen, as if its time were then";
  EXPECT_EQ(llegados[1], "Dispositivo Sala >3h sin sincronizar. Ultima sync: " + atrasado->ultima_sincro);

  // A sync in this run: its silence counts from it, whatever the wall clock does.
  reloj->advance(60);
  m.on_sync_recibida(*adelantado);
  reloj->set_wall(reloj->wall_seconds() - 24 * 3600);
  reloj->advance(3 * 3600 - 1);
  m.comprobar();
  EXPECT_EQ(enviados().size(), 3U) << "the return message only";
  reloj->advance(1);
  m.comprobar();
  const auto todos = enviados();
  ASSERT_EQ(todos.size(), 4U);
  EXPECT_EQ(todos[2], "Dispositivo Camara vuelve a sincronizar.");
  EXPECT_EQ(todos[3], "Dispositivo Camara >3h sin sincronizar. Ultima sync: " + adelantado->ultima_sincro);
}

TEST_F(InactivityMonitorTest, ADeviceDeletedWhileItsMessageIsSentIsNotWrittenBack) {
  const auto callado = dispositivo("250317000001", "Callado", hace(10800));  // gets the warning
  const auto vuelve = dispositivo("250317000002", "Vuelve", hace(60));       // gets the return message
  vuelve->aviso_inactividad_sync_enviado = true;
  store->guardar_dispositivo(*vuelve);
  // The user deletes each device while its message is on the way.
  env.api.al_enviar([&](const Peticion& p) {
    store->remove(p.parametro("text").find("Callado") != std::string::npos ? callado->get_mac() : vuelve->get_mac());
  });
  auto m = monitor();
  m.comprobar();
  m.on_sync_recibida(*vuelve);
  ASSERT_EQ(enviados().size(), 2U);
  store = abrir_store();
  EXPECT_FALSE(store->contiene(callado->get_mac()));
  EXPECT_FALSE(store->contiene(vuelve->get_mac()));
}

TEST_F(InactivityMonitorTest, WithoutABotTheFlagIsStillSet) {
  std::filesystem::remove(env.fichero("tokenLocal.txt"));
  cliente_nuevo();
  const auto d = dispositivo("250317000001", "Camara", hace(10800));
  monitor().comprobar();
  EXPECT_TRUE(d->aviso_inactividad_sync_enviado);
  EXPECT_TRUE(env.api.peticiones().empty());

  // A bot configured later in the same silence sends no warning.
  env.token_local_plano(BOT_A, TOKEN_A);
  cliente_nuevo();
  store = abrir_store();
  monitor().comprobar();
  EXPECT_TRUE(env.api.peticiones().empty());
}

TEST_F(InactivityMonitorTest, ReadsBothDateFormsAndNothingElse) {
  const auto sin_segundos = parse_local_time("17/03/2025 14:05", "%d/%m/%Y %H:%M");
  EXPECT_EQ(InactivityMonitor::leer_ultima_sincro("17/03/2025 14:05"), sin_segundos);
  EXPECT_EQ(InactivityMonitor::leer_ultima_sincro("17/03/2025 14:05:09"), *sin_segundos + 9);
  for (const std::string_view texto : {"", "17/03/2025", "2025-03-17 14:05", "17/03/2025 14:05 ", "hoy"}) {
    EXPECT_EQ(InactivityMonitor::leer_ultima_sincro(std::string(texto)), std::nullopt) << texto;
  }
}

TEST_F(InactivityMonitorTest, TheThreadChecksAtOnceThenEveryThirtySecondsAndStops) {
  dispositivo("250317000001", "Camara", hace(10800));
  // The watchdog hands its warning to the outbox; this channel notes when.
  std::vector<double> dormido_al_avisar;
  std::mutex mutex;
  CanalAvisos testigo;
  testigo.nombre = "Testigo";
  testigo.destinos = [&](const Aviso&) {
    const std::lock_guard lock(mutex);
    dormido_al_avisar.push_back(reloj->slept());
    return std::vector<std::string>{};
  };
  avisos->anadir_canal(testigo);
  auto m = monitor();
  m.start();
  m.start();  // already running: nothing more
  ASSERT_TRUE(eventually([&] {
    const std::lock_guard lock(mutex);
    return !dormido_al_avisar.empty();
  }));
  // Let it run into its wait, then stop it there.
  while (reloj->slept() < 95.0) {
    std::this_thread::yield();
  }
  m.stop();  // joins the thread
  const double dormido = reloj->slept();
  EXPECT_EQ(dormido, std::floor(dormido));  // one-second steps
  EXPECT_EQ(reloj->slept(), dormido);       // nothing runs any more
  EXPECT_EQ(dormido_al_avisar, std::vector<double>{0.0});
  EXPECT_EQ(enviados().size(), 1U);
}

// A warning on its way to a server that stopped answering when the program
// closes: it counts as given, and the next run's outbox delivers it.
TEST_F(InactivityMonitorTest, AWarningInFlightAtTheCloseIsDeliveredByTheNextRun) {
  const auto d = dispositivo("250317000001", "Camara", hace(10800));
  env.api.retener_envios(true);
  avisos->iniciar();
  auto m = monitor();
  m.start();
  ASSERT_TRUE(env.api.esperar_envios(1));
  m.stop();
  avisos->parar();
  EXPECT_EQ(env.log.con("Telegram: no se pudo enviar a 55: Petición a Telegram cancelada").size(), 1U);
  env.api.retener_envios(false);
  EXPECT_TRUE(abrir_store()->obtener(d->get_mac())->aviso_inactividad_sync_enviado);

  cliente_nuevo();
  store = abrir_store();
  avisos->iniciar();
  monitor().comprobar();  // no second warning
  ASSERT_TRUE(eventually([&] { return avisos->pendientes().empty(); }));
  avisos->parar();
  EXPECT_EQ(env.api.enviados_a(CHAT), (std::vector<std::string>{
                                          "Dispositivo Camara >3h sin sincronizar. Ultima sync: 17/03/2025 11:00",
                                          "Dispositivo Camara >3h sin sincronizar. Ultima sync: 17/03/2025 11:00",
                                      }));
}

TEST_F(InactivityMonitorTest, AFailedCheckIsLoggedFromTheWatchdogThreadAndTheLoopGoesOn) {
  const auto d = dispositivo("250317000001", "Camara", hace(10800));
  // A folder where the database was: every write fails.
  const auto bd = env.dir / "tarnel.db";
  std::filesystem::rename(bd, env.dir / "tarnel.db.movida");
  std::filesystem::remove(env.dir / "tarnel.db-wal");
  std::filesystem::remove(env.dir / "tarnel.db-shm");
  std::filesystem::create_directory(bd);

  std::vector<std::string> hilos;
  std::mutex mutex;
  auto m = InactivityMonitor(*store, *avisos,
                             [&](const std::string& linea) {
                               const std::lock_guard lock(mutex);
                               hilos.push_back(current_thread_name() + " | " + linea);
                             },
                             reloj);
  m.start();
  while (reloj->slept() < 65.0) {
    std::this_thread::yield();
  }
  m.stop();
  ASSERT_EQ(hilos.size(), 1U);
  EXPECT_EQ(hilos[0].rfind("TarnelInactividad | Watchdog sync: ", 0), 0U) << hilos[0];
  // The flag set in memory stays; later checks do not warn again.
  EXPECT_TRUE(d->aviso_inactividad_sync_enviado);
  EXPECT_EQ(enviados().size(), 1U);
}

}  // namespace
}  // namespace tarnel::test
