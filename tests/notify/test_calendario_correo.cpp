/*
 * Checks when the daily summary and the monthly reports go out by e-mail, and that neither is
 * repeated. The first tests cover the parts alone: debidos, which compares the clock with the
 * marks of what was sent, and the file that keeps those marks. The rest run a real CanalCorreo,
 * whose worker looks at the calendar, against a local SMTP server and a manual clock. A restart is
 * played by destroying the channel and making another on the same folder, where the marks were
 * left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundations/time_texts.h"
#include "notify/CalendarioCorreo.h"
#include "notify/CanalCorreo.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/smtp/ServidorSmtp.h"
#include "RegistroLog.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Local times of the suite's zone (Europe/Madrid).
constexpr std::int64_t LUNES_0729 = 1742192940;   // 17/03/2025 07:29
constexpr std::int64_t LUNES_0730 = 1742193000;   // 17/03/2025 07:30
constexpr std::int64_t MARTES_0731 = 1742279460;  // 18/03/2025 07:31
// 01/04/2025 00:05, in summer time. In UTC it is still 22:05 on 31 March, so a month taken from
// UTC would be the wrong one.
constexpr std::int64_t ABRIL_1_0005 = 1743458700;
// 01/01/2025 00:05, which is still 2024 in UTC.
constexpr std::int64_t ENERO_1_0005 = 1735686300;

std::tm local(std::int64_t t) { return *local_time(t); }

TEST(CalendarioCorreo, WhatIsDueByTheClockAndWhatWasSent) {
  AjustesCorreo a;
  a.resumen_diario = "07:30";
  a.informe_mensual = true;
  // The marks hold the day of the last summary and the month of the last report; resumen and
  // informe are the day and month expected to be due, or nothing.
  struct Caso {
    const char* nombre;
    std::int64_t ahora;
    MarcasCorreo marcas;
    std::optional<std::string> resumen;
    std::optional<std::string> informe;
  };
  // What was missed does not pile up: with the last summary on 10 March, the 18th owes just its
  // own, and with January as the last month reported, March owes February alone. At 00:05 no
  // summary is due, as 07:30 has not come.
  const std::vector<Caso> casos = {
      {"before the time", LUNES_0729, {"2025-03-16", "2025-02"}, std::nullopt, std::nullopt},
      {"at the time", LUNES_0730, {"2025-03-16", "2025-02"}, "2025-03-17", std::nullopt},
      {"already sent today", MARTES_0731, {"2025-03-18", "2025-02"}, std::nullopt, std::nullopt},
      {"a day missed while off", MARTES_0731, {"2025-03-10", "2025-02"}, "2025-03-18", std::nullopt},
      {"first day of a month", ABRIL_1_0005, {"2025-03-31", "2025-02"}, std::nullopt, "2025-03"},
      {"month already reported", ABRIL_1_0005, {"2025-03-31", "2025-03"}, std::nullopt, std::nullopt},
      {"january reports december", ENERO_1_0005, {"2024-12-31", "2024-11"}, std::nullopt, "2024-12"},
      {"off on the first day: sent later", LUNES_0729, {"2025-03-16", "2025-01"}, std::nullopt, "2025-02"},
      {"nothing sent ever", LUNES_0730, {}, "2025-03-17", "2025-02"},
  };
  for (const auto& c : casos) {
    const auto d = debidos(a, c.marcas, local(c.ahora));
    EXPECT_EQ(d.resumen, c.resumen) << c.nombre;
    EXPECT_EQ(d.informe ? std::optional(d.informe->texto()) : std::nullopt, c.informe) << c.nombre;
  }
  // Neither asked for: nothing is ever due.
  const auto nada = debidos(AjustesCorreo{}, {}, local(LUNES_0730));
  EXPECT_FALSE(nada.resumen);
  EXPECT_FALSE(nada.informe);
}

TEST(CalendarioCorreo, TheMarksFileRoundTripsAndABrokenOneCountsAsNothingSent) {
  test::TempDir carpeta;
  test::RegistroLog registro;
  const FicheroMarcasCorreo fichero(carpeta / "correo_estado.json");
  // A file that does not exist yet is the normal first start: it reads as nothing sent and logs
  // nothing, unlike the broken one below.
  EXPECT_EQ(fichero.leer(registro.fn()), MarcasCorreo{});
  fichero.escribir({"2025-03-17", "2025-02"});
  EXPECT_EQ(fichero.leer(registro.fn()), (MarcasCorreo{"2025-03-17", "2025-02"}));
  EXPECT_THAT(registro.lineas(), SizeIs(0));
  std::ofstream(carpeta / "correo_estado.json", std::ios::trunc) << "{roto";
  EXPECT_EQ(fichero.leer(registro.fn()), MarcasCorreo{});
  EXPECT_THAT(registro.con("Estado del correo no leído | " + (carpeta / "correo_estado.json").string()), SizeIs(1));
}

// Stands in for the report module: it gives two fixed reports for whatever month is asked and
// notes each request, so a test can count them.
class InformesDePrueba final : public InformesMensuales {
 public:
  std::vector<Informe> informes(int anio, int mes) override {
    pedidos.push_back(std::to_string(anio) + "-" + std::to_string(mes));
    // The explicit length of 11 keeps the zero byte and the 0xFF after it; built from the plain
    // literal the string would end at the zero. It shows that attachments travel as binary.
    return {{"Cámara 1", {"Cámara 1 - 2025-03.pdf", "application/pdf", std::string("%PDF-1.4\n\0\xff", 11)}},
            {"Sala", {"Sala - 2025-03.pdf", "application/pdf", "%PDF-1.4\nsala"}}};
  }
  std::vector<std::string> pedidos;
};

class CalendarioEnCanal : public ::testing::Test {
 protected:
  // The settings must be on disk before canal() starts a channel, since the channel reads them
  // from that path.
  CalendarioEnCanal() {
    auto a = servidor.ajustes();
    a.resumen_diario = "07:30";
    a.informe_mensual = true;
    FicheroAjustesCorreo(carpeta / "correo.json", nullptr).escribir(a);
  }
  std::unique_ptr<CanalCorreo> canal(std::shared_ptr<InformesMensuales> informes) {
    OpcionesCanalCorreo o;
    o.ruta_ajustes = carpeta / "correo.json";
    o.reloj = reloj;
    o.log = registro.fn();
    o.resumen = [](std::int64_t ahora) { return "Resumen a las " + *format_local_time(ahora, "%H:%M"); };
    o.informes = std::move(informes);
    auto c = std::make_unique<CanalCorreo>(std::move(o));
    c->iniciar();
    return c;
  }
  // Once the worker has looked at the calendar after this call and nothing
  // waits, what the calendar had due has gone: what the server got by then.
  std::vector<test::CorreoRecibido> tras_una_revision(CanalCorreo& c) {
    const std::uint64_t antes = c.revisiones();
    // Two looks: the first may have begun before the call.
    EXPECT_TRUE(test::eventually(
        [&] {
          c.despertar();
          return c.revisiones() >= antes + 2 && c.pendientes() == 0;
        },
        std::chrono::seconds(30)));
    // The server keeps what it received from earlier channels too, so the counts in the tests are
    // totals, not what this call brought.
    return servidor.recibidos();
  }

  // The folder is declared before the server, which is built from its path; the clock starts one
  // minute before the summary's time.
  test::TempDir carpeta;
  test::ServidorSmtp servidor{carpeta.path()};
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>(1000.0, LUNES_0729);
  test::RegistroLog registro;
};

TEST_F(CalendarioEnCanal, TheDailySummaryGoesOnceADayEvenAcrossARestart) {
  {
    auto c = canal(nullptr);
    ASSERT_THAT(tras_una_revision(*c), SizeIs(0)) << "nothing before 07:30";
    // The test does not call despertar here: the clock reaching 07:30 has to be enough.
    reloj->set_wall(LUNES_0730);
    const auto r = servidor.esperar(1);
    ASSERT_THAT(r, SizeIs(1));
    EXPECT_EQ(r[0].asunto, "[Tarnel] Resumen diario del 17/03/2025");
    EXPECT_EQ(r[0].cuerpo, "Resumen a las 07:30\r\n");
    EXPECT_THAT(r[0].para, ElementsAre("calidad@planta.example"));
  }
  auto c = canal(nullptr);
  // Still the one message of the first run: the new channel found the day's mark in the folder.
  ASSERT_THAT(tras_una_revision(*c), SizeIs(1)) << "the day's summary went already";
  reloj->set_wall(MARTES_0731);
  const auto r = tras_una_revision(*c);
  ASSERT_THAT(r, SizeIs(2));
  EXPECT_EQ(r[1].asunto, "[Tarnel] Resumen diario del 18/03/2025");
}

TEST_F(CalendarioEnCanal, LastMonthsReportsGoOnceWithTheirPdfAttached) {
  // With no marks file yet, March is due, and at 00:05 the summary is not, so the two messages
  // below are both reports.
  reloj->set_wall(ABRIL_1_0005);
  const auto informes = std::make_shared<InformesDePrueba>();
  {
    auto c = canal(informes);
    const auto r = tras_una_revision(*c);
    ASSERT_THAT(r, SizeIs(2));
    EXPECT_EQ(r[0].asunto, "[Tarnel] Informe mensual de Cámara 1: 03/2025");
    ASSERT_THAT(r[0].adjuntos, SizeIs(1));
    EXPECT_EQ(r[0].adjuntos[0].nombre, "Cámara 1 - 2025-03.pdf");
    EXPECT_EQ(r[0].adjuntos[0].tipo, "application/pdf");
    EXPECT_EQ(r[0].adjuntos[0].datos, std::string("%PDF-1.4\n\0\xff", 11));
    EXPECT_EQ(r[1].asunto, "[Tarnel] Informe mensual de Sala: 03/2025");
    EXPECT_EQ(r[1].adjuntos[0].datos, "%PDF-1.4\nsala");
  }
  auto c = canal(informes);
  EXPECT_THAT(tras_una_revision(*c), SizeIs(2)) << "none again after a restart";
  // One request over both runs: the second channel does not even ask for the reports again. The
  // month has no leading zero because the fake writes it with to_string.
  EXPECT_THAT(informes->pedidos, ElementsAre("2025-3"));
}

TEST_F(CalendarioEnCanal, WithoutAReportModuleTheMonthIsLoggedOnce) {
  reloj->set_wall(ABRIL_1_0005);
  auto c = canal(nullptr);
  EXPECT_THAT(tras_una_revision(*c), SizeIs(0));
  // Another minute on the clock gives the calendar a fresh chance to report the same month; the
  // log must still hold a single line.
  reloj->sleep_for(60);
  EXPECT_THAT(tras_una_revision(*c), SizeIs(0));
  EXPECT_THAT(registro.con("Informe mensual no enviado | 2025-03 | esta versión no genera informes PDF"), SizeIs(1));
}

}  // namespace
}  // namespace tarnel
