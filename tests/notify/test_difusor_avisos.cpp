// The outbox on a real database file, with channels whose answers the test
// scripts, driven by the injected clock: nothing here waits for real seconds.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "RegistroLog.h"
#include "notify/AlmacenAvisos.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"
#include "support/BdInaccesible.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::ManualClock;
using test::RegistroLog;
using test::TempDir;

// 17/03/2025 14:00 in Madrid, the tests' time zone.
constexpr std::int64_t T0 = 1742216400;
const Mac MAC = Mac::from_decimal_string("250317000001");

// A channel that delivers to the recipients it is told of, answering each
// attempt as scripted per recipient (delivered once the script runs out).
class CanalGuionizado {
 public:
  explicit CanalGuionizado(std::string nombre, std::shared_ptr<ManualClock> reloj)
      : nombre_(std::move(nombre)), reloj_(std::move(reloj)) {}

  // One finished attempt. An attempt held by retener() is not recorded.
  struct Intento {
    std::string destino;
    std::string texto;
    double cuando;  // monotonic
    Entrega resultado;
  };

  // The functions capture `this`, so this object must outlive every outbox that was given the
  // channel.
  CanalAvisos canal() {
    CanalAvisos c;
    c.nombre = nombre_;
    c.destinos = [this](const Aviso&) {
      const std::lock_guard lock(mutex_);
      return destinos_;
    };
    c.entregar = [this](const std::string& destino, const Aviso& aviso, const CanalAvisos::Cancelado& cancelado) {
      // The wait is outside the lock; holding the mutex here would block the test's own calls to
      // intentos() or entregados(). Once inside, just the cancellation ends it: a later
      // retener(false) affects new attempts, not this one.
      if (retener_) {
        while (!cancelado()) {
          std::this_thread::yield();
        }
        return Entrega::reintentar;
      }
      const std::lock_guard lock(mutex_);
      // A recipient without a script gets an empty one here, which means delivered.
      auto& guion = guiones_[destino];
      const Entrega r = guion.empty() ? Entrega::entregado : guion.front();
      if (!guion.empty()) {
        guion.pop_front();
      }
      // Recorded under the same lock that took the answer, so the order of the attempts matches
      // the order of the script.
      intentos_.push_back({destino, aviso.texto, reloj_->monotonic(), r});
      hilos_.push_back(current_thread_name());
      return r;
    };
    return c;
  }

  void destinos(std::vector<std::string> d) {
    const std::lock_guard lock(mutex_);
    destinos_ = std::move(d);
  }
  // Replaces what was left of an earlier script instead of adding to it.
  void guion(const std::string& destino, std::deque<Entrega> respuestas) {
    const std::lock_guard lock(mutex_);
    guiones_[destino] = std::move(respuestas);
  }
  void retener(bool r) { retener_ = r; }
  std::vector<Intento> intentos() const {
    const std::lock_guard lock(mutex_);
    return intentos_;
  }
  // The texts delivered to `destino`, in order.
  std::vector<std::string> entregados(const std::string& destino) const {
    // Takes no lock of its own: intentos() locks and returns a copy, and locking the same mutex
    // twice in one thread is not allowed.
    std::vector<std::string> t;
    for (const Intento& i : intentos()) {
      if (i.destino == destino && i.resultado == Entrega::entregado) {
        t.push_back(i.texto);
      }
    }
    return t;
  }
  std::vector<std::string> hilos() const {
    const std::lock_guard lock(mutex_);
    return hilos_;
  }

 private:
  std::string nombre_;
  std::shared_ptr<ManualClock> reloj_;
  mutable std::mutex mutex_;
  std::vector<std::string> destinos_ = {"a"};
  std::map<std::string, std::deque<Entrega>> guiones_;
  std::vector<Intento> intentos_;
  std::vector<std::string> hilos_;
  // Atomic because the delivery reads it before taking the mutex, while the test's thread may be
  // changing it.
  std::atomic<bool> retener_{false};
};

// An outbox with one scripted channel on a database in a temporary folder. Unless a test calls
// iniciar(), deliveries run on the test's own thread through entregar_pendientes(), and time moves
// only when the test advances the clock.
class Bandeja : public testing::Test {
 protected:
  void SetUp() override {
    MapaStore(bd).cargar();  // the database as the program makes it
    abrir();
  }
  // A new outbox on the same database, as after a restart.
  void abrir() {
    // The old outbox is gone before the new one is made, so the two never have the database open
    // together. The scripted channel belongs to the fixture and keeps its script and its attempts
    // across this.
    difusor.reset();
    difusor = std::make_unique<DifusorAvisos>(log.fn(), reloj);
    difusor->anadir_canal(canal.canal());
    difusor->abrir(bd);
  }
  void aviso(const std::string& texto) {
    difusor->enviar({TipoAviso::temperatura, texto, reloj->wall_seconds(), MAC});
  }
  // Advances the clock by `segundos` in steps of `paso`, attempting what is due at each.
  void correr(double segundos, double paso = 10) {
    for (double t = 0; t < segundos; t += paso) {
      reloj->advance(paso);
      difusor->entregar_pendientes();
    }
  }
  // Reads through a store of its own, so it shows what is on disk and not what the outbox holds in
  // memory.
  std::vector<AvisoPendiente> en_tabla() const { return AlmacenAvisos(bd).cargar(); }

  // The order matters: `bd` is built from `dir`, `canal` from `reloj`, and the outbox comes last
  // so that it is destroyed before the channel, the log and the folder it uses.
  TempDir dir;
  const std::filesystem::path bd = dir / "tarnel.db";
  std::shared_ptr<ManualClock> reloj = std::make_shared<ManualClock>(1000.0, T0);
  RegistroLog log;
  CanalGuionizado canal{"Prueba", reloj};
  std::unique_ptr<DifusorAvisos> difusor;
};

// ---- attempts of one alarm to one recipient ----

constexpr Entrega OK = Entrega::entregado;
constexpr Entrega FALLO = Entrega::reintentar;
constexpr Entrega NUNCA = Entrega::rechazado;

// Attempts and delivered texts are listed apart, because a refused alarm has an attempt but no
// text.
struct CasoEntrega {
  std::string nombre;
  std::deque<Entrega> respuestas;
  double durante_s;              // how long the clock runs after the alarm
  std::vector<double> intentos;  // seconds after the alarm of each attempt
  std::vector<std::string> entregados;
  std::vector<std::string> lineas;  // of the outbox's log
};

void PrintTo(const CasoEntrega& caso, std::ostream* os) { *os << caso.nombre; }

class Entregas : public Bandeja, public testing::WithParamInterface<CasoEntrega> {};

TEST_P(Entregas, FollowTheBackOffUntilDeliveredRefusedOrOld) {
  const CasoEntrega& c = GetParam();
  canal.guion("a", c.respuestas);
  const double inicio = reloj->monotonic();
  aviso("Alarma");
  // The first attempt is at second 0, before the clock moves.
  difusor->entregar_pendientes();
  correr(c.durante_s);
  std::vector<double> cuando;
  for (const auto& i : canal.intentos()) {
    cuando.push_back(i.cuando - inicio);
  }
  // Exact comparison of doubles is fine here: all of them are whole seconds.
  EXPECT_EQ(cuando, c.intentos);
  EXPECT_EQ(canal.entregados("a"), c.entregados);
  EXPECT_EQ(log.lineas(), c.lineas);
  // However a case ends, delivered or refused, nothing may remain in memory or in the table.
  EXPECT_TRUE(difusor->pendientes().empty());
  EXPECT_TRUE(en_tabla().empty());
}

// T0 is 13:00 UTC, which is 14:00 in Madrid in March, before summer time. The text shows when the
// alarm arose, not when it was delivered.
const std::string CON_RETRASO = "Alarma (enviado con retraso; hora original 17/03/2025 14:00)";

// The waits add up to the listed times: 30, then 60 makes 90, 120 makes 210, 240 makes 450, 480
// makes 930, and from there 900 each gives 1830 and 2730. Seven failures therefore mean eight
// attempts, the last one delivered. Each run lasts beyond its last attempt, so an extra one would
// show up.
INSTANTIATE_TEST_SUITE_P(
    Reintentos, Entregas,
    testing::Values(
        CasoEntrega{"AtOnce", {}, 60, {0}, {"Alarma"}, {}},
        CasoEntrega{"AfterOneFailureWithinThirtySeconds", {FALLO}, 60, {0, 30}, {"Alarma"}, {}},
        // 30 s doubling, no more than 15 min; from the third minute on it says it is late.
        CasoEntrega{"DoublingUpToFifteenMinutes",
                    {FALLO, FALLO, FALLO, FALLO, FALLO, FALLO, FALLO},
                    3000,
                    {0, 30, 90, 210, 450, 930, 1830, 2730},
                    {CON_RETRASO},
                    {}},
        CasoEntrega{"NinetySecondsIsNotLate", {FALLO, FALLO}, 300, {0, 30, 90}, {"Alarma"}, {}},
        CasoEntrega{"RefusedIsNeverTriedAgain", {NUNCA}, 3600, {0}, {}, {}}),
    [](const testing::TestParamInfo<CasoEntrega>& info) { return info.param.nombre; });

TEST_F(Bandeja, AnAlarmThatNeverGoesThroughIsTriedEveryFifteenMinutesForADayThenDropped) {
  // More failures than a day has room for, about 100 attempts, because a script that runs out
  // would deliver the alarm.
  canal.guion("a", std::deque<Entrega>(200, FALLO));
  const double inicio = reloj->monotonic();
  aviso("Alarma");
  difusor->entregar_pendientes();
  correr(90000);
  const auto intentos = canal.intentos();
  ASSERT_GT(intentos.size(), 10U);
  // The first attempts are at 0, 30, 90, 210, 450 and 930 s, so index 6, at 1830 s, is the first
  // that follows a full 900 s wait.
  for (std::size_t i = 6; i < intentos.size(); ++i) {
    EXPECT_EQ(intentos[i].cuando - intentos[i - 1].cuando, 900) << i;
  }
  // The last attempt is less than one wait before the limit: 930 + 94 × 900 = 85530 s. The next
  // would be at 86430 s, when the alarm is already older than 24 h.
  EXPECT_LT(intentos.back().cuando - inicio, 86400);
  EXPECT_GE(intentos.back().cuando - inicio, 86400 - 900);
  EXPECT_EQ(log.lineas(), std::vector<std::string>{"Aviso descartado tras 24 h | Prueba a | Alarma"});
  EXPECT_TRUE(difusor->pendientes().empty());
  EXPECT_TRUE(en_tabla().empty());
}

// ---- several alarms and recipients ----

TEST_F(Bandeja, EachRecipientGetsItsAlarmsInOrderAndAFailureHoldsUpOnlyItsOwn) {
  canal.destinos({"a", "b"});
  // "uno" fails for "a", and "dos" waits behind it without an attempt of its own, otherwise it
  // would have overtaken it. "b" has its own queue and gets both at once.
  canal.guion("a", {FALLO});
  aviso("uno");
  aviso("dos");
  difusor->entregar_pendientes();
  EXPECT_EQ(canal.entregados("a"), std::vector<std::string>{});
  EXPECT_EQ(canal.entregados("b"), (std::vector<std::string>{"uno", "dos"}));
  // A new alarm does not shorten the back-off: "a" still gets nothing, while "b" takes "tres" in
  // this pass.
  aviso("tres");
  difusor->entregar_pendientes();
  EXPECT_EQ(canal.entregados("a"), std::vector<std::string>{});
  // When the 30 s are over, one success frees the queue and the alarms held behind it follow in
  // order.
  correr(30);
  EXPECT_EQ(canal.entregados("a"), (std::vector<std::string>{"uno", "dos", "tres"}));
  EXPECT_EQ(canal.entregados("b"), (std::vector<std::string>{"uno", "dos", "tres"}));
}

TEST_F(Bandeja, EveryChannelGetsTheAlarmEvenWhenAnotherCannotNameItsRecipients) {
  // This outbox has no database opened, so it works from memory. The failing channel is added
  // first, to show that its exception does not keep the alarm from the next one.
  DifusorAvisos d(log.fn(), reloj);
  CanalAvisos roto;
  roto.nombre = "Roto";
  roto.destinos = [](const Aviso&) -> std::vector<std::string> { throw std::runtime_error("sin red"); };
  d.anadir_canal(roto);
  d.anadir_canal(canal.canal());
  d.enviar({TipoAviso::bateria, "Alarma Bateria Baja en Dispositivo Sala: 9%", T0, MAC});
  d.entregar_pendientes();
  EXPECT_EQ(canal.entregados("a"), std::vector<std::string>{"Alarma Bateria Baja en Dispositivo Sala: 9%"});
  EXPECT_EQ(log.lineas(), std::vector<std::string>{"Error enviando aviso | Roto | sin red"});
}

TEST_F(Bandeja, AChannelWithoutRecipientsKeepsNothing) {
  // An alarm is queued once for each recipient, so with none there is nothing to keep.
  canal.destinos({});
  aviso("nadie");
  EXPECT_TRUE(difusor->pendientes().empty());
  EXPECT_TRUE(en_tabla().empty());
}

// ---- across restarts ----

TEST_F(Bandeja, WhatIsNotDeliveredIsStoredAndGoesOutAfterARestartInOrder) {
  canal.destinos({"a", "b"});
  canal.guion("a", {FALLO});
  canal.guion("b", {FALLO});
  // The excursion's number travels with it: the button under the message needs it after a restart.
  const Aviso primero{TipoAviso::excursion, "uno", T0, MAC, 7, false, 12};
  difusor->enviar(primero);
  aviso("dos");
  difusor->entregar_pendientes();
  const auto guardados = en_tabla();
  // Two alarms for two recipients make four rows, grouped by alarm: the first two are "uno", the
  // last two "dos".
  ASSERT_EQ(guardados.size(), 4U);
  EXPECT_EQ(guardados[0].aviso, primero);
  EXPECT_EQ(guardados[0].intentos, 1);
  EXPECT_EQ(guardados[2].aviso.texto, "dos");
  // "dos" has not been tried: it waits behind "uno", whose failed attempt is counted in its own
  // rows.
  EXPECT_EQ(guardados[2].intentos, 0);

  abrir();  // before the back-off ends: a new run tries at once
  aviso("tres");
  // The clock has not moved since the failures, so a delivery here shows that the back-off did not
  // carry over the restart. Both scripts have run out and answer delivered.
  difusor->entregar_pendientes();
  EXPECT_EQ(canal.entregados("a"), (std::vector<std::string>{"uno", "dos", "tres"}));
  EXPECT_EQ(canal.entregados("b"), (std::vector<std::string>{"uno", "dos", "tres"}));
  EXPECT_TRUE(en_tabla().empty());
}

TEST_F(Bandeja, AnOutboxOfAnEarlierVersionGainsTheExcursionNumberAndKeepsItsRows) {
  // The outbox lets go of the database before the table is replaced under it.
  difusor.reset();
  {
    SQLite::Database anterior(bd, SQLite::OPEN_READWRITE);
    // The table without the number's column, holding one row. The inner block closes this
    // connection before the outbox opens the file.
    anterior.exec(R"sql(
      DROP TABLE IF EXISTS avisos_pendientes;
      CREATE TABLE avisos_pendientes (orden INTEGER PRIMARY KEY, canal TEXT NOT NULL, destino TEXT NOT NULL,
        tipo TEXT NOT NULL, mac INTEGER, excursion INTEGER, escalado INTEGER NOT NULL DEFAULT 0,
        texto TEXT NOT NULL, hora INTEGER NOT NULL, intentos INTEGER NOT NULL DEFAULT 0);
      INSERT INTO avisos_pendientes (orden, canal, destino, tipo, texto, hora)
        VALUES (1, 'Prueba', 'a', 'bateria', 'viejo', 1742216400);
    )sql");
  }
  canal.guion("a", {FALLO, FALLO});
  abrir();
  difusor->enviar({TipoAviso::temperatura, "nuevo", T0, MAC, std::nullopt, false, 3});
  // "viejo" fails and holds "nuevo" behind it, so both rows are still there to be read back.
  difusor->entregar_pendientes();
  const auto guardados = en_tabla();
  ASSERT_EQ(guardados.size(), 2U);
  EXPECT_EQ(guardados[0].aviso.texto, "viejo");
  // A row from before the column existed reads back as having no number, not as 0.
  EXPECT_EQ(guardados[0].aviso.numero, std::nullopt);
  EXPECT_EQ(guardados[1].aviso.numero, 3);
}

TEST_F(Bandeja, AnAlarmOfAChannelThisRunLacksStaysStored) {
  // Stored on being sent, before any attempt, which is why destroying the outbox straight away
  // does not lose it.
  difusor->enviar({TipoAviso::temperatura, "para después", T0, MAC});
  canal.guion("a", {FALLO});
  difusor.reset();
  {
    DifusorAvisos sin_canal(log.fn(), reloj);
    // No channel named "Prueba" has been added, so the row has nobody to deliver it; the pass must
    // neither drop it nor count it as done.
    sin_canal.abrir(bd);
    sin_canal.entregar_pendientes();
  }
  EXPECT_EQ(en_tabla().size(), 1U);
}

// ---- a database that refuses writes ----

TEST_F(Bandeja, WithoutTheDatabaseAlarmsGoOutFromMemoryAndAreStoredOnceItReturns) {
  canal.destinos({"a", "b"});
  canal.guion("b", {FALLO});
  {
    // The database refuses writes until the end of this block.
    test::BdInaccesible sin_bd(bd);
    aviso("sin disco");
    // "a" is served from memory; "b" fails, which leaves one alarm pending with no row behind it.
    difusor->entregar_pendientes();
    EXPECT_EQ(canal.entregados("a"), std::vector<std::string>{"sin disco"});
    ASSERT_EQ(difusor->pendientes().size(), 1U);
    EXPECT_EQ(log.con("Avisos: no se pudieron guardar en la base de datos: ").size(), 1U);
    aviso("otra");  // no second line while it lasts
    difusor->entregar_pendientes();
    EXPECT_EQ(log.con("Avisos: no se pudieron guardar").size(), 1U);
  }
  // A second failure for "b" keeps both its alarms undelivered after the 30 s, so there are rows
  // to check once the database is back.
  canal.guion("b", {FALLO});
  correr(30);  // the next attempt at storing, and b's second failure
  EXPECT_EQ(log.con("Avisos: la base de datos vuelve a admitir escrituras").size(), 1U);
  const auto guardados = en_tabla();
  // Just the two for "b": what "a" received while the database was away must not be stored
  // afterwards, or a restart would deliver it again.
  ASSERT_EQ(guardados.size(), 2U);
  EXPECT_EQ(guardados[0].destino, "b");
  EXPECT_EQ(guardados[0].aviso.texto, "sin disco");
  EXPECT_EQ(guardados[1].aviso.texto, "otra");
  EXPECT_EQ(canal.entregados("a"), (std::vector<std::string>{"sin disco", "otra"}));

  // A restart now delivers them, in their order.
  abrir();
  difusor->entregar_pendientes();
  EXPECT_EQ(canal.entregados("b"), (std::vector<std::string>{"sin disco", "otra"}));
  EXPECT_TRUE(en_tabla().empty());
}

TEST_F(Bandeja, AnOutboxOpenedWithoutItsDatabaseTakesTheEarlierRowsFirstWhenItComes) {
  // This first failure leaves "de ayer" in the table, for the next outbox to find.
  canal.guion("a", {FALLO});
  aviso("de ayer");
  difusor->entregar_pendientes();
  difusor.reset();
  {
    test::BdInaccesible sin_bd(bd);
    abrir();
    aviso("de hoy");
    // Without this the script would have run out, and "de hoy" would go out ahead of the earlier
    // alarm.
    canal.guion("a", {FALLO});
    difusor->entregar_pendientes();  // "de hoy" fails: the earlier row is not known yet
  }
  // The database is back by now. The earlier row has to go in front of the alarm already queued in
  // memory, and both leave in the order they arose.
  correr(30);
  EXPECT_EQ(canal.entregados("a"), (std::vector<std::string>{"de ayer", "de hoy"}));
  EXPECT_TRUE(en_tabla().empty());
}

// ---- the delivery threads ----

TEST_F(Bandeja, EachChannelDeliversOnItsOwnThreadAndAStopLeavesTheAlarmInTheOutbox) {
  difusor->iniciar();
  aviso("en su hilo");
  // From iniciar() on, the deliveries run on another thread, so results are polled for instead of
  // read straight after.
  ASSERT_TRUE(test::eventually([&] { return canal.entregados("a").size() == 1; }));
  EXPECT_EQ(canal.hilos(), std::vector<std::string>{"TarnelAvisos-Prueba"});

  // Set before the alarm is sent, so that its attempt is the one held.
  canal.retener(true);  // a peer that stopped answering
  aviso("retenido");
  ASSERT_TRUE(test::eventually([&] { return en_tabla().size() == 1; }));
  // The stop makes `cancelado` true, the held attempt returns "to be tried again", and the row
  // therefore stays for the next run.
  difusor->parar();  // abandons the attempt under way
  EXPECT_EQ(en_tabla().size(), 1U);
  // Lifted after the stop and before the new outbox starts, whose attempts would otherwise be held
  // too.
  canal.retener(false);

  abrir();
  difusor->iniciar();
  ASSERT_TRUE(test::eventually([&] { return canal.entregados("a").size() == 2; }));
  EXPECT_EQ(canal.entregados("a").back(), "retenido");
  // Polled again: the channel records the delivery before the outbox gets the answer and can
  // remove the row.
  EXPECT_TRUE(test::eventually([&] { return en_tabla().empty(); }));
}

TEST_F(Bandeja, ADeliveryThreadInItsBackOffIsWokenByTheClock) {
  canal.guion("a", {FALLO});
  difusor->iniciar();
  aviso("tarde");
  // The failure must have happened before the clock moves, or the 30 s would be counted from the
  // later time.
  ASSERT_TRUE(test::eventually([&] { return canal.intentos().size() == 1; }));
  reloj->advance(30);
  // The clock is advanced first and the thread woken after, so that when it looks again it finds
  // its back-off over.
  difusor->despertar();
  ASSERT_TRUE(test::eventually([&] { return canal.entregados("a").size() == 1; }));
}

TEST(EsperaReintento, ThirtySecondsDoublingToFifteenMinutes) {
  // The wait after n failures is 30 × 2^(n-1) s, at most 900: 5 gives 480, and 6 would give 960
  // and is cut to 900. The case of 40 checks that a long run of failures stays at the limit, where
  // plain doubling in a 32-bit integer would overflow.
  const std::vector<std::pair<int, double>> casos = {{1, 30}, {2, 60}, {3, 120}, {5, 480}, {6, 900}, {40, 900}};
  for (const auto& [intentos, espera] : casos) {
    EXPECT_EQ(DifusorAvisos::espera_tras(intentos), espera) << intentos;
  }
}

}  // namespace
}  // namespace tarnel
