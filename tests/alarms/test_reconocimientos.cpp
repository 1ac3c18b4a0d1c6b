// Acknowledging excursions and escalating them, through the alarm service on a
// real database with its audit trail: every message about one excursion
// carries its number, an acknowledged one repeats no more while its end is
// still told, what nobody acknowledged goes once to the escalation contacts,
// and all of it survives a restart. Time moves only through the injected clock.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "alarms/HistorialUmbrales.h"
#include "camara_alarmas.h"
#include "alarms/ServicioAlarmas.h"
#include "audit/RegistroAuditoria.h"
#include "model/Dispositivo.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using test::ManualClock;
using test::TempDir;
using test::DIA;
using test::MAC;
using test::raw;
using test::T0;
// Compared as complete messages, so a change of wording, accents or decimals in the service shows
// up here.
const std::string ALTA_31 = "Alarma Temperatura en Dispositivo Cámara: 31.0ºC";
const std::string ERROR_SENSOR =
    "Error de sensor en Dispositivo Cámara: Error sensor 0x7FFF: Error genérico de sensor generado por un firmware "
    "anterior";

// Cámara and the service with its audit trail.
class Reconocer : public test::CamaraConAlarmas {
 protected:
  // Needs registro, a member of this class, so it can only run once the fixture is fully built; a
  // virtual call from the base constructor would not reach this override.
  void preparar_bd() override { registro->crear_tablas(); }
  // Each service built here writes to the same registro. Without auditar_en() the acknowledgements
  // and escalations would leave no entries for the tests to read.
  std::unique_ptr<ServicioAlarmas> nuevo_servicio() override {
    auto s = CamaraConAlarmas::nuevo_servicio();
    s->reconocimientos().auditar_en(registro);
    return s;
  }
  // Asked of servicio on each call instead of being kept, so a test that restarts the service does
  // not hold a reference into the old one.
  ServicioReconocimientos& rec() { return servicio->reconocimientos(); }

  // 32767 is 0x7FFF, the code that ERROR_SENSOR names.
  void codigo() { en_vivo(32767); }
  // One-minute samples from flash position `desde` (T0 at position 0), as one block, and the download's end.
  void descargar(std::int64_t desde, const std::vector<double>& grados) {
    CamaraConAlarmas::descargar(desde, grados);
    fin_descarga();
  }
  // Stamped with the injected clock at the moment of the call, so build it after moving the time.
  // The trail shows the last field as the user "telegram:4242".
  Reconocimiento de_ana(const std::string& comentario = "Puerta cerrada") const {
    return {reloj->wall_seconds(), "Ana García", comentario, OrigenReconocimiento::telegram, "4242"};
  }
  // Saves a whole new set of settings: the other fields go back to their defaults, among them a
  // repeat every 60 minutes. 0 minutes turns escalation off.
  void escalar_tras(int minutos_escalado) {
    AjustesAlarma a;
    a.escalar_min = minutos_escalado;
    servicio->guardar_ajustes(MAC, a);
  }

  // Works on the database file the service uses, with the same clock. The author given here signs
  // entries that bring no person of their own and supplies the computer name, "pc-sala", for
  // acknowledgements too.
  std::shared_ptr<RegistroAuditoria> registro =
      std::make_shared<RegistroAuditoria>(dir / "tarnel.db", AutorAuditoria{"ana", "Ana Operaria", "pc-sala"}, reloj);
};

TEST_F(Reconocer, EveryMessageAboutOneExcursionCarriesItsNumber) {
  // No delay and a repeat after 30 minutes, so the check-in half an hour later is due a second
  // message.
  servicio->guardar_ajustes(MAC, {0, 30, 0.5});
  check_in(31);
  minutos(30);
  check_in(31.5);
  minutos(5);
  check_in(25);
  minutos(5);
  check_in(25);
  // avisos() hands over what was sent since it was last called, so each call also clears the way
  // for the next check. Here: the alarm, its repeat and the return to normal.
  const auto a = avisos();
  ASSERT_EQ(a.size(), 3U);
  ASSERT_TRUE(a[0].numero);
  EXPECT_EQ(a[0].texto, ALTA_31);  // the text is as it always was
  EXPECT_EQ(a[1].numero, a[0].numero);
  EXPECT_EQ(a[2].tipo, TipoAviso::normalizada);
  EXPECT_EQ(a[2].numero, a[0].numero);

  // Another excursion, another number; a sensor run one of its own.
  minutos(60);
  // Two messages are expected from this part, the low alarm and the sensor error: the diagnostic
  // code gets a number of its own and brings no end message for the low excursion.
  check_in(1);
  minutos(60);
  codigo();
  const auto b = avisos();
  ASSERT_EQ(b.size(), 2U);
  EXPECT_EQ(b[1].texto, ERROR_SENSOR);
  ASSERT_TRUE(b[0].numero && b[1].numero);
  EXPECT_NE(*b[0].numero, *a[0].numero);
  EXPECT_NE(*b[1].numero, *b[0].numero);
  const auto lista = servicio->excursiones_numeradas(MAC);
  ASSERT_EQ(lista.size(), 3U);
  EXPECT_EQ(lista[0].numero, *a[0].numero);
  EXPECT_EQ(lista[0].clase, ClaseExcursion::alta);
  // The extreme comes from the repeat at 31.5, not from the reading that opened the excursion.
  EXPECT_EQ(lista[0].tramo().extremo, raw(31.5));
  EXPECT_FALSE(lista[0].abierta());
  EXPECT_EQ(lista[2].clase, ClaseExcursion::sensor);
}

TEST_F(Reconocer, AnAcknowledgedExcursionRepeatsNoMoreButItsEndIsStillTold) {
  servicio->guardar_ajustes(MAC, {0, 30, 0.5});
  check_in(31);
  const auto n = *avisos().at(0).numero;
  // 55 is the chat the answer was given in; it comes back as chat_origen in the message to the
  // others.
  const auto r = rec().reconocer(n, de_ana(), 55);
  EXPECT_TRUE(r.reconocida);
  EXPECT_EQ(r.texto, "Excursión nº " + std::to_string(n) + " reconocida por Ana García: Puerta cerrada");
  // Told to the others, with the chat it came from, which the Telegram channel leaves out.
  const auto dicho = avisos();
  ASSERT_EQ(dicho.size(), 1U);
  EXPECT_EQ(dicho[0].tipo, TipoAviso::reconocimiento);
  EXPECT_EQ(dicho[0].texto, r.texto);
  EXPECT_EQ(dicho[0].numero, n);
  EXPECT_EQ(dicho[0].chat_origen, 55);
  EXPECT_EQ(dicho[0].mac, MAC);

  // Twelve steps of 15 minutes make 180, several times the 30 minutes after which an unanswered
  // alarm repeats. The first reading back inside comes at 195 minutes, hence "3 h 15 min" in the
  // end message; the second one, at 210, does not lengthen it.
  for (int i = 0; i < 12; ++i) {  // three hours beyond
    minutos(15);
    check_in(32);
  }
  EXPECT_TRUE(textos().empty());
  minutos(15);
  check_in(25);
  minutos(15);
  check_in(25);
  const auto fin = avisos();
  ASSERT_EQ(fin.size(), 1U);
  EXPECT_EQ(fin[0].texto, "Temperatura normalizada en Dispositivo Cámara: 25.0ºC (fuera de rango 3 h 15 min, máx 32.0ºC)");
  EXPECT_EQ(fin[0].numero, n);
}

TEST_F(Reconocer, AnAcknowledgedSensorRunRepeatsNoMoreButItsRecoveryIsTold) {
  servicio->guardar_ajustes(MAC, {0, 30, 0.5});
  codigo();
  const auto n = *avisos().at(0).numero;
  ASSERT_TRUE(rec().reconocer(n, de_ana("Sonda cambiada")).reconocida);
  // Drops the message about the acknowledgement itself, which would otherwise spoil the check that
  // nothing more is sent.
  avisos();
  // Each wait of 45 minutes exceeds the repeat interval of 30, so silence here is due to the
  // acknowledgement.
  minutos(45);
  codigo();
  minutos(45);
  codigo();
  EXPECT_TRUE(textos().empty());
  minutos(5);
  // A single valid reading is enough to tell the recovery.
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{"Sensor recuperado en Dispositivo Cámara: 22.0ºC"});
}

TEST_F(Reconocer, AnExcursionOfTheRecordIsToldWithItsNumberAndTheCheckInsThatSeeItAfterItsAcknowledgementAlarmNot) {
  // 15:00 to now beyond 30 °C in the flash: still open when the download ends.
  std::vector<double> grados(30, 25.0);
  // No reading back inside follows these ten, so the run has no end and the excursion stays open
  // for the check-ins to join.
  grados.insert(grados.end(), 10, 31.0);
  descargar(0, grados);
  const auto historia = avisos();
  ASSERT_EQ(historia.size(), 1U);
  EXPECT_EQ(historia[0].tipo, TipoAviso::excursion);
  ASSERT_TRUE(historia[0].numero);
  const auto n = *historia[0].numero;
  ASSERT_TRUE(rec().reconocer(n, de_ana("Mercancía retirada")).reconocida);
  avisos();
  // The check-ins now see it: it is the same excursion, answered for already.
  check_in(31);
  minutos(60);
  check_in(31);
  EXPECT_TRUE(textos().empty());
  const auto lista = servicio->excursiones_numeradas(MAC);
  ASSERT_EQ(lista.size(), 1U);
  EXPECT_EQ(lista[0].numero, n);
  // Both marks on one entry: the live sighting was joined to the excursion from the record. Had it
  // been given a new number, the acknowledgement would not cover it and the alarm would sound
  // again.
  EXPECT_TRUE(lista[0].en_vivo && lista[0].registro);
}

TEST_F(Reconocer, WhatCannotBeAcknowledgedIsSaidAndChangesNothing) {
  check_in(31);
  const auto n = *avisos().at(0).numero;
  // Empty means the excursion can be acknowledged; otherwise impedimento() gives the same sentence
  // that reconocer() returns on refusal, so a caller can ask first without changing anything.
  EXPECT_EQ(rec().impedimento(n), std::nullopt);
  EXPECT_EQ(rec().impedimento(n + 50), "No hay ninguna excursión nº " + std::to_string(n + 50) + ".");
  const auto desconocida = rec().reconocer(n + 50, de_ana());
  EXPECT_FALSE(desconocida.reconocida);
  EXPECT_EQ(desconocida.texto, "No hay ninguna excursión nº " + std::to_string(n + 50) + ".");
  ASSERT_TRUE(rec().reconocer(n, de_ana()).reconocida);
  minutos(10);
  // Ten minutes later, yet the refusal must still show Ana's name, comment and time (15:00): the
  // first acknowledgement stands and is not overwritten.
  Reconocimiento luis{reloj->wall_seconds(), "Luis", "otra cosa", OrigenReconocimiento::ventana, "luis"};
  const auto segunda = rec().reconocer(n, luis);
  EXPECT_FALSE(segunda.reconocida);
  const std::string ya = "La excursión nº " + std::to_string(n) +
                         " ya está reconocida por Ana García el 16/04/2025 15:00: Puerta cerrada";
  EXPECT_EQ(segunda.texto, ya);
  EXPECT_EQ(rec().impedimento(n), ya);
  EXPECT_EQ(servicio->excursiones_numeradas(MAC).at(0).reconocimiento->nombre, "Ana García");
  // Only the first one was told and noted.
  const auto dichos = avisos();
  EXPECT_EQ(std::count_if(dichos.begin(), dichos.end(),
                          [](const Aviso& a) { return a.tipo == TipoAviso::reconocimiento; }),
            1);
  // Neither the unknown number nor the second attempt leaves an entry.
  EXPECT_EQ(registro->leer({}).size(), 1U);
}

TEST_F(Reconocer, EachAcknowledgementIsAnEntryOfTheTrailByWhoeverGaveIt) {
  check_in(31);
  const auto n = *avisos().at(0).numero;
  minutos(60);
  check_in(1);
  // The first message after the jump from 31 to 1 must belong to the low excursion: both numbers
  // are acknowledged below, and a repeated number would be refused.
  const auto m = *avisos().at(0).numero;
  ASSERT_TRUE(rec().reconocer(n, de_ana(), 55).reconocida);
  ASSERT_TRUE(rec().reconocer(m, {reloj->wall_seconds(), "Ana Operaria", "Compresor reiniciado",
                                  OrigenReconocimiento::ventana, "ana"})
                  .reconocida);
  const auto entradas = registro->leer({});
  ASSERT_EQ(entradas.size(), 2U);
  EXPECT_EQ(entradas[0].accion, "reconocimiento");
  // The person who answered is recorded, not the author set in registro; only the computer name
  // comes from there.
  EXPECT_EQ(entradas[0].usuario, "telegram:4242");
  EXPECT_EQ(entradas[0].nombre_completo, "Ana García");
  EXPECT_EQ(entradas[0].equipo, "pc-sala");
  EXPECT_EQ(entradas[0].dispositivo, MAC.to_decimal_string());
  EXPECT_EQ(entradas[0].motivo, "Puerta cerrada");
  EXPECT_EQ(entradas[0].detalle, R"({"excursion":)" + std::to_string(n) +
                                     R"(,"origen":"telegram","usuario_telegram":"4242","nombre":"Ana García","chat":55})");
  EXPECT_EQ(entradas[1].usuario, "ana");
  EXPECT_EQ(entradas[1].nombre_completo, "Ana Operaria");
  EXPECT_EQ(entradas[1].motivo, "Compresor reiniciado");
  // Without a chat and a Telegram user, those keys are left out instead of being written empty.
  // The text is compared exactly, so the order of the keys matters as well.
  EXPECT_EQ(entradas[1].detalle,
            R"({"excursion":)" + std::to_string(m) + R"(,"origen":"ventana","nombre":"Ana Operaria"})");
}

TEST_F(Reconocer, PendingListsWhatNobodyAnsweredFor) {
  EXPECT_TRUE(rec().textos_pendientes().empty());
  check_in(31);
  const auto n = *avisos().at(0).numero;
  // After 90 minutes the code starts a sensor run, but it does not end the high excursion: that
  // one is listed as continuing for 1 h 30 min with its maximum still 31.0, and the sensor run
  // with 0 min.
  minutos(90);
  codigo();
  const auto m = *avisos().at(0).numero;
  const auto textos_pendientes = rec().textos_pendientes();
  ASSERT_EQ(textos_pendientes.size(), 1U);
  EXPECT_EQ(textos_pendientes[0],
            "Excursiones sin reconocer:\nnº " + std::to_string(n) +
                " · Excursión en Dispositivo Cámara: por encima de 30.0ºC desde 16/04/2025 15:00 y continúa (1 h "
                "30 min, máx 31.0ºC)\nnº " +
                std::to_string(m) + " · " + ERROR_SENSOR + " desde 16/04/2025 16:30 y continúa (0 min)");
  ASSERT_TRUE(rec().reconocer(n, de_ana()).reconocida);
  ASSERT_TRUE(rec().reconocer(m, de_ana()).reconocida);
  EXPECT_TRUE(rec().textos_pendientes().empty());
}

TEST_F(Reconocer, AnExcursionNobodyAcknowledgesIsEscalatedOnce) {
  escalar_tras(30);
  check_in(31);
  const auto primera = avisos().at(0);
  // The limit is inclusive: nothing at 29 minutes, the escalation at 30. The service is asked
  // explicitly through comprobar_escalado(), which makes the moment of each check exact.
  minutos(29);
  rec().comprobar_escalado();
  EXPECT_TRUE(avisos().empty());
  minutos(1);
  rec().comprobar_escalado();
  const auto escalado = avisos();
  ASSERT_EQ(escalado.size(), 1U);
  EXPECT_TRUE(escalado[0].escalado);
  // The escalation repeats the first message behind a prefix and keeps its number, so the contacts
  // can acknowledge the same excursion.
  EXPECT_EQ(escalado[0].texto, "Sin reconocer desde hace 30 min: " + ALTA_31);
  EXPECT_EQ(escalado[0].numero, primera.numero);
  EXPECT_EQ(escalado[0].mac, MAC);
  const auto entrada = registro->ultima("escalado");
  ASSERT_TRUE(entrada);
  EXPECT_EQ(entrada->detalle, R"({"excursion":)" + std::to_string(*primera.numero) + R"(,"primer_aviso":)" +
                                  std::to_string(primera.hora) + R"(,"minutos":30})");
  // Once, across a restart too; it can still be acknowledged after.
  minutos(120);
  rec().comprobar_escalado();
  // The new service has only the database to go by, so the fact that this excursion was already
  // escalated must be stored there.
  reiniciar();
  rec().comprobar_escalado();
  EXPECT_TRUE(avisos().empty());
  EXPECT_TRUE(rec().reconocer(*primera.numero, de_ana()).reconocida);
}

// The escalation minutes are set twice: escalar_al_avisar before the first message,
// escalar_despues ten minutes after it. 0 means off, so the rows tell apart the setting in force
// at the message from the one in force at the check.
struct CasoSinEscalado {
  std::string nombre;
  int escalar_al_avisar;
  bool reconocer_a_los_10;
  int escalar_despues;
};

void PrintTo(const CasoSinEscalado& c, std::ostream* os) { *os << c.nombre; }

class SinEscalado : public Reconocer, public testing::WithParamInterface<CasoSinEscalado> {};

TEST_P(SinEscalado, NothingGoesToTheEscalationContacts) {
  escalar_tras(GetParam().escalar_al_avisar);
  minutos(1);
  check_in(31);
  const auto n = *avisos().at(0).numero;
  minutos(10);
  if (GetParam().reconocer_a_los_10) {
    ASSERT_TRUE(rec().reconocer(n, de_ana()).reconocida);
  }
  escalar_tras(GetParam().escalar_despues);
  avisos();
  // The check comes 70 minutes after the first message, well past the 30 of the rows, so being too
  // early cannot explain the silence.
  minutos(60);
  rec().comprobar_escalado();
  const auto tras = avisos();
  // Looks at the escalado mark instead of expecting no messages, since an excursion left
  // unanswered for this long may still bring ordinary ones.
  EXPECT_TRUE(std::none_of(tras.begin(), tras.end(), [](const Aviso& a) { return a.escalado; }));
  EXPECT_FALSE(registro->ultima("escalado"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SinEscalado,
    testing::Values(CasoSinEscalado{"AcknowledgedInTime", 30, true, 30},
                    // Turning escalation on sends nothing about what was told before.
                    CasoSinEscalado{"ToldWhileItWasOff", 0, false, 30},
                    CasoSinEscalado{"TurnedOffAfterItWasTold", 30, false, 0}),
    [](const testing::TestParamInfo<CasoSinEscalado>& info) { return info.param.nombre; });

struct CasoSalto {
  std::string nombre;
  std::int64_t salto;  // seconds the wall clock is set forward (or back)
  bool reiniciar;      // the first message is from an earlier run
};

void PrintTo(const CasoSalto& c, std::ostream* os) { *os << c.nombre; }

class EscaladoTrasUnSalto : public Reconocer, public testing::WithParamInterface<CasoSalto> {};

// The wall clock set forward or back after the first message: escalation goes
// out after the minutes that really passed, neither at once nor a day late.
TEST_P(EscaladoTrasUnSalto, CountsTheMinutesThatPassed) {
  escalar_tras(30);
  check_in(31);
  avisos();
  minutos(10);
  if (GetParam().reiniciar) {
    reiniciar();
    // Runs before the clock is moved, so the new service has looked at the excursion while the
    // wall clock still agrees with the stored time of its first message.
    rec().comprobar_escalado();
  }
  // Only the wall clock jumps. Subtracting wall times 30 minutes after the message would give
  // 88200 seconds after a day forward and -84600 after a day back, instead of 1800.
  reloj->set_wall(reloj->wall_seconds() + GetParam().salto);
  // 10 and 19 make 29 minutes: a day forward must not send it yet. The last minute completes the
  // 30, and a day back must not hold it up.
  minutos(19);
  rec().comprobar_escalado();
  EXPECT_TRUE(avisos().empty());
  minutos(1);
  rec().comprobar_escalado();
  const auto escalado = avisos();
  ASSERT_EQ(escalado.size(), 1U);
  EXPECT_EQ(escalado[0].texto, "Sin reconocer desde hace 30 min: " + ALTA_31);
}

INSTANTIATE_TEST_SUITE_P(Casos, EscaladoTrasUnSalto,
                         testing::Values(CasoSalto{"ForwardADay", DIA, false}, CasoSalto{"BackADay", -DIA, false},
                                         CasoSalto{"ForwardADayAfterARestart", DIA, true},
                                         CasoSalto{"BackADayAfterARestart", -DIA, true}),
                         [](const testing::TestParamInfo<CasoSalto>& info) { return info.param.nombre; });

TEST_F(Reconocer, AcknowledgementsNumbersAndTheLiveStateSurviveARestart) {
  servicio->guardar_ajustes(MAC, {0, 30, 0.5});
  check_in(31);
  const auto n = *avisos().at(0).numero;
  ASSERT_TRUE(rec().reconocer(n, de_ana()).reconocida);
  avisos();
  reiniciar();
  // Past the 30-minute repeat, so a service that had lost the acknowledgement in the restart would
  // alarm again at the next check-in.
  minutos(45);
  check_in(31.5);
  EXPECT_TRUE(textos().empty());
  const auto lista = servicio->excursiones_numeradas(MAC);
  ASSERT_EQ(lista.size(), 1U);
  EXPECT_EQ(lista[0].numero, n);
  ASSERT_TRUE(lista[0].reconocimiento);
  EXPECT_EQ(lista[0].reconocimiento->comentario, "Puerta cerrada");
  minutos(5);
  // The end is told with the old number, so the open excursion itself, and not just its
  // acknowledgement, was restored.
  check_in(25);
  minutos(5);
  check_in(25);
  const auto fin = avisos();
  ASSERT_EQ(fin.size(), 1U);
  EXPECT_EQ(fin[0].numero, n);
}

TEST_F(Reconocer, TheEscalationMinutesAreKeptWithTheSettingsAndTheirHistory) {
  escalar_tras(45);
  EXPECT_EQ(servicio->ajustes(MAC).escalar_min, 45);
  AjustesAlarma fuera;
  // One minute over the longest time allowed. The refused settings must leave nothing behind: 45
  // is read back after the restart.
  fuera.escalar_min = 1441;
  EXPECT_THROW(servicio->guardar_ajustes(MAC, fuera), std::invalid_argument);
  reiniciar();
  EXPECT_EQ(servicio->ajustes(MAC).escalar_min, 45);
  // Reads the history through a separate object on the same file: guardar_ajustes() must write
  // there as well as to the current settings.
  const auto vigentes = HistorialUmbrales(dir / "tarnel.db").vigentes_en(MAC, reloj->wall_seconds());
  ASSERT_TRUE(vigentes);
  EXPECT_EQ(vigentes->ajustes.escalar_min, 45);
}

TEST(AjustesDeUnaVersionAnterior, AreReadWithoutEscalationAndGainTheColumn) {
  TempDir dir;
  MapaStore(dir / "tarnel.db").cargar();
  {
    // The inner block closes this connection before the stores open the file.
    SQLite::Database bd(dir / "tarnel.db", SQLite::OPEN_READWRITE);
    bd.exec(R"sql(
      CREATE TABLE ajustes_alarma (mac INTEGER PRIMARY KEY, retardo_min INTEGER NOT NULL,
        repetir_min INTEGER NOT NULL, histeresis_c REAL NOT NULL);
      CREATE TABLE historial_umbrales (id INTEGER PRIMARY KEY, mac INTEGER NOT NULL, desde INTEGER NOT NULL,
        umbral_alta_raw INTEGER NOT NULL, umbral_baja_raw INTEGER NOT NULL, retardo_min INTEGER NOT NULL,
        repetir_min INTEGER NOT NULL, histeresis_c REAL NOT NULL);
    )sql");
    SQLite::Statement ajustes(bd, "INSERT INTO ajustes_alarma VALUES (?, 5, 30, 1.0)");
    ajustes.bind(1, static_cast<std::int64_t>(MAC.to_long()));
    ajustes.exec();
    // The thresholds are raw values: 3840 is 30 °C and 256 is 2 °C. The rule is in force from time
    // 0.
    SQLite::Statement historia(bd, "INSERT INTO historial_umbrales VALUES (1, ?, 0, 3840, 256, 5, 30, 1.0)");
    historia.bind(1, static_cast<std::int64_t>(MAC.to_long()));
    historia.exec();
  }
  // The exporter reads them as they are.
  const AlmacenAlarmas almacen(dir / "tarnel.db");
  // Read before crear_tablas() has run, so a missing column must be taken as 0, escalation off,
  // and not as an error.
  EXPECT_EQ(almacen.ajustes(MAC), (AjustesAlarma{5, 30, 1.0, 0}));
  const HistorialUmbrales historial(dir / "tarnel.db");
  EXPECT_EQ(historial.vigentes_en(MAC, T0)->ajustes, (AjustesAlarma{5, 30, 1.0, 0}));
  // The program adds the column and keeps what was there.
  almacen.crear_tablas();
  historial.crear_tabla();
  almacen.guardar_ajustes(MAC, {5, 30, 1.0, 20});
  EXPECT_EQ(almacen.ajustes(MAC).escalar_min, 20);
  // Thresholds, delay, repeat and hysteresis equal those of the row before; the change from 0 to
  // 20 escalation minutes alone makes it a new entry. One second before T0 the old rule, with 0,
  // still applies.
  EXPECT_TRUE(historial.registrar(MAC, {T0, 3840, 256, {5, 30, 1.0, 20}}));
  EXPECT_EQ(historial.tramos(MAC).todos().size(), 2U);
  EXPECT_EQ(historial.vigentes_en(MAC, T0 - 1)->ajustes.escalar_min, 0);
}

TEST_F(Reconocer, TheRecordOfAnEarlierRunIsNumberedWhenTheWindowAsks) {
  // Positions 20 to 29 are beyond and position 30 is back inside, so the run goes from T0 + 20 min
  // to T0 + 30 min.
  std::vector<double> grados(20, 25.0);
  grados.insert(grados.end(), 10, 31.0);
  grados.insert(grados.end(), 5, 25.0);
  descargar(0, grados);
  avisos();
  // Numbers lost with a database of an earlier version: given again on the next look.
  {
    SQLite::Database bd(dir / "tarnel.db", SQLite::OPEN_READWRITE);
    bd.exec("DELETE FROM excursiones_numeradas");
  }
  reiniciar();
  // Asking for the list is what gives the numbers again: no check-in or download comes after the
  // restart.
  const auto lista = servicio->excursiones_numeradas(MAC);
  ASSERT_EQ(lista.size(), 1U);
  EXPECT_EQ(lista[0].tramo().inicio, T0 + 20 * 60);
  EXPECT_EQ(lista[0].tramo().fin, T0 + 30 * 60);
  EXPECT_FALSE(lista[0].pendiente());  // ended and told by an earlier version: nothing to escalate
}

}  // namespace
}  // namespace tarnel
