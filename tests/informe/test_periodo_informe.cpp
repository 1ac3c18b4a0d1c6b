/*
 * Checks report periods built from day texts or calendar dates, and the JSON form of a report's
 * contents. Period tests turn local date texts into epoch seconds and compare them with a period's
 * bounds, day count and texts. The contents test fills one report with several kinds of block,
 * sends it through JSON and back, then feeds the reader malformed input. The daylight saving
 * checks hold only where the process's local time zone changes its clocks on Madrid's dates.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundations/time_texts.h"
#include "informe/ContenidoInforme.h"
#include "informe/PeriodoInforme.h"

namespace tarnel {
namespace {

std::int64_t local(const char* texto) { return parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value(); }

TEST(PeriodoInforme, DaysFromTheOptionsAndTheirDefaults) {
  // Mid-January makes the default period fall in the previous year, so a month calculation that
  // forgets the year shows up.
  const std::int64_t ahora = local("15/01/2025 10:00:00");
  struct Caso {
    const char* desde;
    const char* hasta;
    const char* primero;
    const char* ultimo;
  };
  for (const Caso& c : {Caso{"", "", "2024-12-01", "2024-12-31"},              // the last whole month, across New Year
                        Caso{"2025-03-10", "", "2025-03-10", "2025-03-31"},    // to the end of its month
                        Caso{"", "2024-02-10", "2024-02-01", "2024-02-10"},    // from the start of its month
                        Caso{"2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29"},
                        Caso{"2025-03-01", "2025-04-15", "2025-03-01", "2025-04-15"}}) {
    const auto p = PeriodoInforme::de_textos(c.desde, c.hasta, ahora);
    EXPECT_EQ(p.desde().iso(), c.primero) << c.desde << "/" << c.hasta;
    EXPECT_EQ(p.hasta().iso(), c.ultimo) << c.desde << "/" << c.hasta;
  }
  // In turn: 2025 has no 29 February, there is no month 13, the month lacks its leading zero, the
  // order and separators are wrong, and the end precedes the start.
  for (const auto& [desde, hasta] : std::vector<std::pair<const char*, const char*>>{
           {"2025-02-29", ""}, {"2025-13-01", ""}, {"2025-3-1", ""}, {"1.3.2025", ""}, {"2025-03-02", "2025-03-01"}}) {
    EXPECT_THROW(PeriodoInforme::de_textos(desde, hasta, ahora), std::invalid_argument) << desde << "/" << hasta;
  }
}

TEST(PeriodoInforme, WholeLocalDaysAcrossADaylightSavingChange) {
  // Madrid: the 30th of March 2025 has 23 hours, the 26th of October 25.
  const auto marzo = PeriodoInforme::mes(2025, 3);
  EXPECT_EQ(marzo.inicio(), local("01/03/2025 00:00:00"));
  EXPECT_EQ(marzo.fin(), local("01/04/2025 00:00:00"));
  EXPECT_EQ(marzo.fin() - marzo.inicio(), 31 * 86400 - 3600);
  // Days are counted by calendar: 2674800 seconds divided by 86400 is about 30.96, which would
  // truncate to 30.
  EXPECT_EQ(marzo.dias(), 31);
  EXPECT_TRUE(marzo.es_mes());
  const auto octubre = *PeriodoInforme::de({2025, 10, 26}, {2025, 10, 26});
  EXPECT_EQ(octubre.fin() - octubre.inicio(), 25 * 3600);
  EXPECT_EQ(octubre.dias(), 1);
  EXPECT_FALSE(octubre.es_mes());
  // The start belongs to the period and the end does not, so adjoining periods share no second.
  EXPECT_TRUE(octubre.contiene(local("26/10/2025 23:59:59")));
  EXPECT_FALSE(octubre.contiene(local("27/10/2025 00:00:00")));
  // The current month stops at the day of the given time, not at the month's end.
  EXPECT_EQ(PeriodoInforme::mes_en_curso(local("26/10/2025 12:00:00")).texto(), "01/10/2025 – 26/10/2025");
  EXPECT_EQ(marzo.nombre_fichero("Cámara 1"), "Cámara 1 - 2025-03-01 a 2025-03-31.pdf");
}

TEST(ContenidoInforme, ReadsBackWhatItWritesAndRefusesTheRest) {
  ContenidoInforme c;
  c.titulo = "Informe de temperatura";
  // Quotes and an accented letter exercise JSON escaping and UTF-8.
  c.dispositivo = "Cámara \"1\"";
  c.identificador = "250317100001";
  c.desde = "2025-03-01";
  c.hasta = "2025-03-31";
  c.generado = 1743487200;
  c.cabecera = {{"Dispositivo", "Cámara \"1\""}, {"Periodo", "01/03/2025 – 31/03/2025"}};
  c.bloques.push_back(BloqueInforme::seccion("Resumen"));
  c.bloques.push_back(BloqueInforme::de_campos({{"Temperatura media", "5.03 °C"}}));
  // The second row has one cell for two columns and must come back just as short.
  c.bloques.push_back(BloqueInforme::tabla({"Fecha", "Mín"}, {1.5, 1}, {{"01/03/2025", "3.50"}, {"02/03/2025"}}));
  c.bloques.push_back(BloqueInforme::parrafo("Sin cambios\nen el periodo."));
  GraficaInforme g;
  g.sujeto = {"Cámara 1", 1024, 256, true};
  g.vista = {1740783600, 1743461999, 600};
  g.serie.temperature = {{{1740783900, 5.125, {1740783600, 4.5, 1}, {1740784200, 5.75, 2}, 2}}};
  // The empty second list must survive too. The fractions here are exact in binary, so the
  // equality below needs no tolerance.
  g.serie.humidity = {{{1740783900, 55.5, {1740783600, 55.0, 1}, {1740784200, 56.0, 2}, 2}}, {}};
  g.serie.diagnostics = {1740790000};
  g.serie.excursions = {{1740800000, 1740803600, true}};
  g.segundos_columna = 4463.5;
  c.bloques.push_back(BloqueInforme::de_grafica(g));
  EXPECT_EQ(contenido_de_json(contenido_a_json(c)), c);

  // The last text is well-formed JSON with known fields, but its table has one heading and no
  // widths.
  for (const char* roto : {"", "[]", R"({"titulo": 1})",
                           R"({"titulo":"t","dispositivo":"d","identificador":"i","desde":"a","hasta":"b","generado":1,)"
                           R"("cabecera":[],"bloques":[{"tipo":"video"}]})",
                           R"({"titulo":"t","dispositivo":"d","identificador":"i","desde":"a","hasta":"b","generado":1,)"
                           R"("cabecera":[],"bloques":[{"tipo":"tabla","cabecera":["a"],"anchos":[],"filas":[]}]})"}) {
    EXPECT_THROW(contenido_de_json(roto), std::runtime_error) << roto;
  }
}

}  // namespace
}  // namespace tarnel
