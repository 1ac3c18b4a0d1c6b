/*
 * Generates the report of March 2025 from synthetic rows and compares the text of the PDF with
 * figures worked out here, apart from the program. One function makes the rows, with excursions, a
 * hole and sensor codes at known times; another computes the expected extremes, means and minutes
 * from those same rows. The fixture stores rows and limits, sets the clock, generates the PDF and
 * returns its text, leaving rows, path and page count for the tests to use. Later tests hold the
 * same report against the workbook, the poppler tools and the audit trail.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "LectorXlsx.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/HistorialUmbrales.h"
#include "foundations/constants.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "informe_prueba.h"
#include "reports/excel_export.h"
#include "support/qt/QtTestApplication.h"

namespace tarnel {
namespace {

using test::crudo;
using test::Fila;

// Seconds, as are all the times here.
constexpr std::int64_t MIN = 60;
constexpr std::int64_t PASO = 10 * MIN;
// Stands in a row in place of a temperature; calcular counts it as an error because
// temperature_is_sensor_error accepts it.
const std::int64_t CODIGO = TEMPERATURA_ERROR_SENSOR_MIN;

// Local times, read once the test's main has set the time zone.
std::int64_t local(const char* texto) { return parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value(); }
std::int64_t marzo() { return local("01/03/2025 00:00:00"); }
std::int64_t abril() { return local("01/04/2025 00:00:00"); }
// The high limit goes from 8 to 10 °C.
std::int64_t cambio() { return local("15/03/2025 12:00:00"); }

// March 2025 every ten minutes, around 5 °C (Madrid moves to summer time on
// the 30th), from the last days of February into the first of April:
//  - 9.5 °C for an hour on the 10th, beyond the high limit of 8 °C then;
//  - from the 15th at 12:00 the high limit is 10 °C: 9 °C for an hour on the
//    18th is no excursion, 11 °C for half an hour on the 20th is one;
//  - no sample from 22/03 10:00 to 13:00 (positions never downloaded);
//  - three sensor diagnostic codes on the 5th;
//  - 12 °C from 31/03 23:00 on, so an excursion still open when the record ends.
std::vector<Fila> filas_marzo(bool humedad) {
  // Starts two days before the month and ends three hours after it, so that rows outside the
  // period are there to be left out.
  std::vector<Fila> out;
  const std::int64_t desde = marzo() - 2 * 86400;
  const std::int64_t hasta = abril() + 3 * 3600;
  std::int64_t p = 1;
  // True from the start up to but not including the end: 60 minutes from 08:00 take the six
  // samples from 08:00 to 08:50.
  const auto en = [](std::int64_t t, const char* texto, std::int64_t minutos) {
    const std::int64_t inicio = parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value();
    return t >= inicio && t < inicio + minutos * MIN;
  };
  out.push_back({0, desde - PASO, crudo(5), std::nullopt});
  // The position advances in the loop's header, so it also moves on when a sample is skipped: the
  // 180 minutes of the hole use up 18 positions that are never stored.
  for (std::int64_t t = desde; t < hasta; t += PASO, ++p) {
    if (en(t, "22/03/2025 10:00:00", 180)) {
      continue;  // the hole: these positions are missing
    }
    // A slow wave between 3.5 and 6.5 °C, which never reaches either limit by itself, so the only
    // excursions are the ones placed below.
    double g = 5.0 + 1.5 * std::sin(static_cast<double>(p) / 37.0);
    if (en(t, "10/03/2025 08:00:00", 60)) {
      g = 9.5;
    } else if (en(t, "18/03/2025 15:00:00", 60)) {
      g = 9.0;
    } else if (en(t, "20/03/2025 06:00:00", 30)) {
      g = 11.0;
    } else if (t >= parse_local_time("31/03/2025 23:00:00", "%d/%m/%Y %H:%M:%S").value()) {
      g = 12.0;
    }
    std::int32_t raw = crudo(g);
    // Three samples, 04:00 to 04:20. Only the temperature is replaced; a humidity logger's row
    // keeps its humidity.
    if (en(t, "05/03/2025 04:00:00", 30)) {
      raw = static_cast<std::int32_t>(CODIGO);
    }
    std::optional<std::int32_t> hr;
    if (humedad) {
      // Hundredths of a percent from 5000 to 6499: position 1 gives 5037, which is 50.37 %. The
      // values repeat every 1500 positions, so the month's extremes occur more than once and the
      // first time is the one expected.
      hr = static_cast<std::int32_t>(5000 + (p * 37) % 1500);
    }
    out.push_back({p, t, raw, hr});
  }
  return out;
}

// ---- the same figures, computed here from the rows ------------------------------------

struct Esperado {
  std::size_t muestras = 0;
  std::size_t errores = 0;
  // Starts out of reach on both sides, so the first valid reading replaces both extremes.
  double minima = 1e9;
  std::int64_t hora_minima = 0;
  double maxima = -1e9;
  std::int64_t hora_maxima = 0;
  double media = 0;
  double tcm = 0;
  double encima = 0;  // minutes
  double debajo = 0;
  // Empty when no row in the period has humidity.
  std::optional<double> hr_minima, hr_maxima, hr_media;
  std::int64_t hora_hr_minima = 0, hora_hr_maxima = 0;
};

// The change takes effect at its own instant: a sample at exactly 12:00 is already judged by 10
// °C.
std::int64_t alta_en(std::int64_t t) { return t < cambio() ? crudo(8) : crudo(10); }

// Works in two passes over the period, which includes its start and excludes its end: one for
// counts, extremes and means, one for the minutes beyond the limits. The usual interval comes from
// all the rows, not just the period's, so a single day is judged by the same interval as the
// month. It needs at least two valid rows overall and one in the period, because it divides by
// their number.
Esperado calcular(const std::vector<Fila>& filas, std::int64_t desde, std::int64_t hasta) {
  std::vector<const Fila*> validas;
  for (const Fila& f : filas) {
    // Start-up records and sensor codes are left out, so the valid row before a code is followed
    // directly by the one after it: from 03:50 to 04:30 on the 5th, 40 minutes.
    if (f.posicion > 0 && !temperature_is_sensor_error(f.temperatura)) {
      validas.push_back(&f);
    }
  }
  std::vector<std::int64_t> pasos;
  for (std::size_t i = 1; i < validas.size(); ++i) {
    pasos.push_back(validas[i]->hora - validas[i - 1]->hora);
  }
  std::sort(pasos.begin(), pasos.end());
  // The median, which a few long gaps cannot shift: it stays at 600 seconds despite the 190
  // minutes between 09:50 and 13:00 on the 22nd.
  const std::int64_t habitual = pasos[pasos.size() / 2];
  Esperado e;
  double suma = 0;
  double arrhenius = 0;
  double hr_suma = 0;
  std::size_t hr_n = 0;
  for (const Fila& f : filas) {
    if (f.posicion == 0 || f.hora < desde || f.hora >= hasta) {
      continue;
    }
    // Before the check for sensor codes, because a row with a code in place of its temperature
    // still has a valid humidity.
    if (f.humedad) {
      const double h = *f.humedad / 100.0;
      // Strictly lower, so that among equal values the time of the first one is kept.
      if (!e.hr_minima || h < *e.hr_minima) {
        e.hr_minima = h;
        e.hora_hr_minima = f.hora;
      }
      if (!e.hr_maxima || h > *e.hr_maxima) {
        e.hr_maxima = h;
        e.hora_hr_maxima = f.hora;
      }
      hr_suma += h;
      ++hr_n;
    }
    if (temperature_is_sensor_error(f.temperatura)) {
      ++e.errores;
      continue;
    }
    // The exact reading: equal shown values can be different readings, and the lowest is the extreme.
    const double g = f.temperatura / 128.0;
    if (g < e.minima) {
      e.minima = g;
      e.hora_minima = f.hora;
    }
    if (g > e.maxima) {
      e.maxima = g;
      e.hora_maxima = f.hora;
    }
    suma += g;
    // First half of the mean kinetic temperature: the sum of exp(-10000 / T), with T in kelvin.
    arrhenius += std::exp(-10000.0 / (g + 273.15));
    ++e.muestras;
  }
  // Each row's minutes last until the next valid row, so the last one of all counts for nothing.
  // The next row may lie outside the period: 23:50 on the 31st gets its ten minutes from the
  // sample at midnight.
  for (std::size_t i = 0; i + 1 < validas.size(); ++i) {
    const Fila& f = *validas[i];
    if (f.hora < desde || f.hora >= hasta) {
      continue;
    }
    std::int64_t paso = validas[i + 1]->hora - f.hora;
    // A gap of two intervals or more is not known to have stayed beyond the limit, so only one
    // interval counts: the 190 minutes before the hole's end become 10.
    if (paso >= 2 * habitual) {
      paso = habitual;
    }
    // Compared as raw values and strictly, so a reading equal to the limit is not beyond it: 9.5
    // °C is 1216, above 1024 for 8 °C.
    if (f.temperatura > alta_en(f.hora)) {
      e.encima += static_cast<double>(paso) / 60.0;
    } else if (f.temperatura < crudo(2)) {
      e.debajo += static_cast<double>(paso) / 60.0;
    }
  }
  e.media = suma / static_cast<double>(e.muestras);
  // Second half: the mean is turned back into a temperature. Constant readings of 5 °C give
  // exp(-10000 / 278.15), and from that 278.15 K, which is 5 °C again.
  e.tcm = 10000.0 / -std::log(arrhenius / static_cast<double>(e.muestras)) - 273.15;
  if (hr_n > 0) {
    e.hr_media = hr_suma / static_cast<double>(hr_n);
  }
  return e;
}

std::string dos_decimales(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s(b);
  std::replace(s.begin(), s.end(), ',', '.');  // whatever the C locale says
  return s;
}

// The text's lines, blanks at both ends gone and runs of blanks made one.
std::string compacto(const std::string& texto) {
  // A blank is only remembered, and written once another character follows on the same line. That
  // removes blanks at both ends: "  a   b  " becomes "a b".
  std::string out;
  bool blanco = false;
  for (const char c : texto) {
    if (c == ' ' || c == '\t') {
      blanco = true;
      continue;
    }
    if (blanco && !out.empty() && out.back() != '\n' && c != '\n') {
      out.push_back(' ');
    }
    blanco = false;
    out.push_back(c);
  }
  return out;
}

class InformePdf : public ::testing::Test {
 protected:
  void SetUp() override { test::ensure_qt_application(); }

  // The report of March, its figures checked and its text returned (compacted).
  std::string informe_de_marzo(bool humedad, const std::function<void()>& antes = {}) {
    filas_ = filas_marzo(humedad);
    mac_ = carpeta_.guardar("Cámara 1", humedad ? TIPO_DISPOSITIVO_TEMP_HUM : TIPO_DISPOSITIVO_TEMPERATURA, filas_,
                            crudo(8), crudo(2));
    // From time 0, so these limits already hold when the month begins; the second rule replaces
    // them on the 15th.
    carpeta_.registrar_reglas(mac_, {0, crudo(8), crudo(2), {}});
    carpeta_.registrar_reglas(mac_, {cambio(), crudo(10), crudo(2), {}});
    if (antes) {
      // Runs once rows and limits are stored but before the report is drawn, so a test can still
      // add to the database what the report should show.
      antes();
    }
    // 1 April at 06:00, after the month and after the last sample. It is the report's generation
    // time and also the time up to which an open excursion is counted.
    carpeta_.reloj()->set_wall(abril() + 6 * 3600);
    const auto servicio = carpeta_.servicio();
    const auto periodo = PeriodoInforme::mes(2025, 3);
    ruta_ = carpeta_.salida() / servicio.nombre_fichero(carpeta_.store(), mac_, periodo);
    const auto escrito = servicio.generar(carpeta_.store(), mac_, periodo, ruta_);
    EXPECT_TRUE(escrito);
    // With no report the count is 0 and the failure is already noted, so the test goes on to its
    // own checks.
    paginas_ = escrito ? escrito->paginas : 0;
    return compacto(test::texto_pdf(ruta_));
  }

  test::CarpetaInforme carpeta_;
  std::vector<Fila> filas_;
  Mac mac_;
  std::filesystem::path ruta_;
  int paginas_ = 0;
};

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

TEST_F(InformePdf, HoldsEveryHeadingAndFigureOfTheMonthAsComputedFromTheRows) {
  const std::string texto = informe_de_marzo(false);
  EXPECT_EQ(ruta_.filename(), "Cámara 1 - 2025-03-01 a 2025-03-31.pdf");
  for (const char* titulo : {"Informe de temperatura", "Resumen", "Límites y avisos", "Gráfica del periodo",
                             "Excursiones", "Resumen diario", "Integridad del registro", "Firmas"}) {
    EXPECT_TRUE(contiene(texto, titulo)) << titulo;
  }
  EXPECT_FALSE(contiene(texto, "humedad")) << "a temperature logger has no humidity figures";
  for (const char* campo : {"Dispositivo Cámara 1", "Identificador 250317100001", "Tipo Temperatura",
                            "Periodo 01/03/2025 – 31/03/2025 (31 días)",
                            "Zona horaria Europe/Madrid (UTC+01:00 al empezar, UTC+02:00 al terminar)",
                            "Versión de Tarnel Tarnel 2.3.1", "Equipo PC-FRIO", "Usuario ana (Ana Pérez)"}) {
    EXPECT_TRUE(contiene(texto, campo)) << campo;
  }
  EXPECT_TRUE(contiene(texto, "Generado " + timestamp_to_string(abril() + 6 * 3600)));

  const Esperado e = calcular(filas_, marzo(), abril());
  EXPECT_EQ(e.errores, 3u);
  // Label and value must stand next to each other, so a right number under the wrong label does
  // not pass.
  const auto linea = [&](const std::string& etiqueta, const std::string& valor) {
    EXPECT_TRUE(contiene(texto, etiqueta + " " + valor)) << etiqueta << " " << valor;
  };
  linea("Primera muestra", "01/03/2025 00:00");
  linea("Última muestra", "31/03/2025 23:50");
  // 743 hours (the change to summer time) of six samples, less the hole's 18.
  linea("Muestras esperadas", "4.458");
  // The three sensor codes count as recorded samples: 4437 temperatures and 3 codes. The point
  // separates the thousands.
  linea("Muestras registradas", "4.440");
  linea("Muestras que faltan", "18");
  linea("Intervalo habitual", "10 min");
  linea("Temperatura mínima", dos_decimales(e.minima) + " °C el " + texto_hora_minuto(e.hora_minima));
  linea("Temperatura máxima", dos_decimales(e.maxima) + " °C el " + texto_hora_minuto(e.hora_maxima));
  linea("Temperatura media", dos_decimales(e.media) + " °C");
  linea("Temperatura cinética media", dos_decimales(e.tcm) + " °C (ΔH/R = 10000 K)");
  // 9.5 °C for an hour, 11 °C for half an hour and the last hour's 12 °C.
  EXPECT_DOUBLE_EQ(e.encima, 60 + 30 + 60);
  linea("Minutos por encima del límite alto", "150");
  linea("Minutos por debajo del límite bajo", "0");
  // Those of the 10th, the 20th and the 31st; the last one counts because it begins in the month,
  // though it does not end there.
  linea("Excursiones iniciadas en el periodo", "3");
  linea("Errores de sensor", "3");
  // The page count the service returns against the one pdfinfo reads from the file.
  EXPECT_EQ(paginas_, test::paginas_pdf(ruta_));
}

TEST_F(InformePdf, ListsTheLimitsInForceWithTheirChangeAndTheExcursionsByThem) {
  const std::string texto = informe_de_marzo(false);
  // The test gives only the two limits; the other three values come from the rule's last member,
  // left empty.
  EXPECT_TRUE(contiene(texto, "inicio del registro (en vigor al empezar) 8.00 °C 2.00 °C 0.50 °C 0 min 60 min"))
      << texto;
  EXPECT_TRUE(contiene(texto, "15/03/2025 12:00 10.00 °C 2.00 °C 0.50 °C 0 min 60 min"));
  EXPECT_TRUE(contiene(texto, "1 cambio en el periodo"));
  // Judged by 8 °C, then by 10 °C: the 18th's 9 °C is no excursion.
  EXPECT_TRUE(contiene(texto, "— > 8.00 °C 10/03/2025 08:00 10/03/2025 09:00 1 h 0 min 9.50 °C 0 —"));
  // Three samples, 06:00 to 06:20, but it lasts 30 minutes: the end is the first sample back
  // within the limit, at 06:30.
  EXPECT_TRUE(contiene(texto, "— > 10.00 °C 20/03/2025 06:00 20/03/2025 06:30 30 min 11.00 °C 0 —"));
  EXPECT_FALSE(contiene(texto, "18/03/2025 15:00"));
  // Still open, so its duration runs to the generation time: from 23:00 to 06:00 is 7 hours,
  // although the last sample is from 02:50.
  EXPECT_TRUE(contiene(texto, "— > 10.00 °C 31/03/2025 23:00 en curso 7 h 0 min 12.00 °C 0 —"));
  EXPECT_FALSE(contiene(texto, "Reconocimientos"));
}

TEST_F(InformePdf, AnAcknowledgedExcursionSaysWhoAnsweredForItAndWhat) {
  std::int64_t numero = 0;
  const std::string texto = informe_de_marzo(false, [&] {
    const AlmacenReconocimientos almacen(carpeta_.bd());
    // The tables have to exist before excursions can be numbered in them.
    almacen.crear_tablas();
    const std::vector<FilaNumerable> filas = {
        {1, {local("10/03/2025 08:00:00"), local("10/03/2025 09:00:00"), crudo(9.5)}, crudo(8)},
        {2, {local("20/03/2025 06:00:00"), local("20/03/2025 06:30:00"), crudo(11)}, crudo(10)}};
    const auto numeros = almacen.numerar_registro(mac_, ClaseExcursion::alta, filas, true);
    // The rows carry the keys 1 and 2; this is the number given to the excursion of the 10th, the
    // one acknowledged next. It is kept outside the function because the checks below look for it
    // in the text.
    numero = numeros.at(1);
    ASSERT_TRUE(almacen.reconocer(numero, {local("10/03/2025 09:40:00"), "Luis Gil", "Puerta mal cerrada",
                                           OrigenReconocimiento::telegram, "4711"}));
  });
  const std::string n = std::to_string(numero);
  EXPECT_TRUE(contiene(texto, n + " > 8.00 °C 10/03/2025 08:00 10/03/2025 09:00 1 h 0 min 9.50 °C 0 Sí")) << texto;
  // Numbered but not acknowledged, hence "No"; the open one below was never numbered and shows
  // dashes instead.
  EXPECT_TRUE(contiene(texto, " > 10.00 °C 20/03/2025 06:00 20/03/2025 06:30 30 min 11.00 °C 0 No"));
  EXPECT_TRUE(contiene(texto, "— > 10.00 °C 31/03/2025 23:00 en curso"));
  EXPECT_TRUE(contiene(texto, "Reconocimientos"));
  EXPECT_TRUE(contiene(texto, n + " Luis Gil 10/03/2025 09:40 Telegram Puerta mal cerrada"));
}

TEST_F(InformePdf, TheDailyTableShowsTheHoleAndTheDaysFigures) {
  const std::string texto = informe_de_marzo(false);
  const Esperado e10 = calcular(filas_, parse_local_time("10/03/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value(),
                                parse_local_time("11/03/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value());
  // 144 samples, the day's extremes and mean, and the 60 minutes above 8 °C.
  EXPECT_TRUE(contiene(texto, "10/03/2025 144 " + dos_decimales(e10.minima) + " " + dos_decimales(e10.maxima) + " " +
                                  dos_decimales(e10.media) + " 60"))
      << texto;
  // 144 less the 18 of the hole.
  EXPECT_TRUE(contiene(texto, "22/03/2025 126 "));
  // The 30th has 23 hours.
  EXPECT_TRUE(contiene(texto, "30/03/2025 138 "));
  // 144 less the three codes: the daily count takes temperatures only, unlike the summary's
  // recorded samples.
  EXPECT_TRUE(contiene(texto, "05/03/2025 141 "));
}

TEST_F(InformePdf, EveryPageIsNumberedAndRenders) {
  informe_de_marzo(false);
  // Stops here if there was no report; with 0 pages the loop below would check nothing and still
  // pass.
  ASSERT_GE(paginas_, 2);
  for (int n = 1; n <= paginas_; ++n) {
    const std::string pagina = test::texto_pdf(ruta_, n);
    EXPECT_TRUE(contiene(pagina, "Página " + std::to_string(n) + " de " + std::to_string(paginas_))) << n;
  }
  // A prefix, not a file: pdftoppm adds the page number and the extension for each page.
  const auto png = carpeta_.salida() / "pagina";
  int estado = -1;
  test::salida_de("pdftoppm -r 30 -png " + test::citado(ruta_) + " " + test::citado(png) + " 2>&1", &estado);
  EXPECT_EQ(estado, 0);
  int imagenes = 0;
  for (const auto& f : std::filesystem::directory_iterator(carpeta_.salida())) {
    if (f.path().extension() == ".png") {
      ++imagenes;
      EXPECT_GT(std::filesystem::file_size(f.path()), 1000u) << f.path();
    }
  }
  EXPECT_EQ(imagenes, paginas_);
  // The fonts go into the file: pdffonts' "emb" column says yes for each.
  const std::string fuentes = test::salida_de("pdffonts " + test::citado(ruta_));
  // Matches the end of a font's row: the three yes/no columns, of which the first is "emb", and
  // the two numbers of its object. The heading and the line of dashes do not match.
  const std::regex fila(R"(\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  int incrustadas = 0;
  std::istringstream lineas(fuentes);
  for (std::string l; std::getline(lineas, l);) {
    std::smatch m;
    if (std::regex_search(l, m, fila)) {
      EXPECT_EQ(m[1], "yes") << l;
      ++incrustadas;
    }
  }
  // Without a matching row the loop would have checked no font at all.
  EXPECT_GE(incrustadas, 1) << fuentes;
}

TEST_F(InformePdf, ATemperatureAndHumidityLoggerAddsItsHumidityFigures) {
  const std::string texto = informe_de_marzo(true);
  EXPECT_TRUE(contiene(texto, "Informe de temperatura y humedad"));
  EXPECT_TRUE(contiene(texto, "Tipo Temperatura y humedad"));
  // Includes the humidity of the three rows whose temperature is a sensor code.
  const Esperado e = calcular(filas_, marzo(), abril());
  EXPECT_TRUE(contiene(texto, "Humedad mínima " + dos_decimales(*e.hr_minima) + " % el " +
                                  texto_hora_minuto(e.hora_hr_minima)));
  EXPECT_TRUE(contiene(texto, "Humedad máxima " + dos_decimales(*e.hr_maxima) + " % el " +
                                  texto_hora_minuto(e.hora_hr_maxima)));
  EXPECT_TRUE(contiene(texto, "Humedad media " + dos_decimales(*e.hr_media) + " %"));
}

// The workbook's "Resumen" row of March and the report of March are one computation.
TEST_F(InformePdf, TheMonthsFiguresAreTheWorkbooksSummary) {
  // With humidity, so that the workbook's last three columns can be compared too.
  const std::string texto = informe_de_marzo(true);
  Dispositivo& d = *carpeta_.store().obtener(mac_);
  // The limits' history is passed on, so that the workbook also judges by 8 °C before the change
  // and by 10 °C after it.
  const auto libros = exportar_excel(d, carpeta_.salida(), false, false, nullptr, {}, {}, {},
                                     HistorialUmbrales(carpeta_.bd()).tramos(mac_));
  ASSERT_EQ(libros.size(), 1u);
  const test::LectorXlsx x(libros[0]);
  // March's row, below the sheet's heading.
  std::string fila;
  for (const auto& [ref, c] : x.celdas("Resumen")) {
    if (ref.starts_with("A") && c.valor == "Mes03") {
      // Drops the column letter and keeps the row number, which celda joins to other letters: "A5"
      // leaves "5", and "B" then reads B5.
      fila = ref.substr(1);
    }
  }
  ASSERT_FALSE(fila.empty());
  const auto celda = [&](const char* c) { return x.valor("Resumen", std::string(c) + fila); };
  const auto numero = [&](const char* c) {
    const std::string t = celda(c);
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);  // whatever the C locale says
    // The cell is rounded here to the two decimals of the report, so both are compared as the same
    // text.
    return dos_decimales(v);
  };
  EXPECT_TRUE(contiene(texto, "Muestras registradas 4.440")) << "4437 temperatures and 3 codes";
  // The workbook counts temperatures only, so the codes make up the difference of three.
  EXPECT_EQ(celda("B"), "4437");
  EXPECT_TRUE(contiene(texto, "Temperatura mínima " + numero("C") + " °C"));
  EXPECT_TRUE(contiene(texto, "Temperatura máxima " + numero("D") + " °C"));
  EXPECT_TRUE(contiene(texto, "Temperatura media " + numero("E") + " °C"));
  EXPECT_TRUE(contiene(texto, "Temperatura cinética media " + numero("F") + " °C (ΔH/R = 10000 K)"));
  EXPECT_TRUE(contiene(texto, "Minutos por encima del límite alto " + celda("G")));
  EXPECT_TRUE(contiene(texto, "Minutos por debajo del límite bajo " + celda("H")));
  EXPECT_TRUE(contiene(texto, "Excursiones iniciadas en el periodo " + celda("I")));
  EXPECT_TRUE(contiene(texto, "Humedad mínima " + numero("J") + " %"));
  EXPECT_TRUE(contiene(texto, "Humedad máxima " + numero("K") + " %"));
  EXPECT_TRUE(contiene(texto, "Humedad media " + numero("L") + " %"));
}

TEST_F(InformePdf, AGenerationIsNotedWithTheFilesDigest) {
  informe_de_marzo(false);
  const auto entrada = carpeta_.auditoria()->ultima(accion_auditoria::INFORME);
  ASSERT_TRUE(entrada);
  EXPECT_EQ(entrada->dispositivo, "250317100001");
  EXPECT_TRUE(contiene(entrada->detalle, "\"ruta\":\"" + ruta_.string() + "\""));
  // Computed by a separate tool, which prints 64 hexadecimal digits before the file name.
  const std::string hash = test::salida_de("sha256sum " + test::citado(ruta_)).substr(0, 64);
  EXPECT_TRUE(contiene(entrada->detalle, "\"sha256\":\"" + hash + "\"")) << entrada->detalle;
  // A new service recognizes the file, so it goes by what is stored in the database and not by
  // anything the generating one remembered.
  EXPECT_EQ(carpeta_.servicio().comprobar(ruta_),
            "Informe sin cambios desde su generación el " + timestamp_to_string(abril() + 6 * 3600));
}

TEST_F(InformePdf, APeriodWithoutSamplesWritesNothing) {
  filas_ = filas_marzo(false);
  mac_ = carpeta_.guardar("Cámara 1", TIPO_DISPOSITIVO_TEMPERATURA, filas_, crudo(8), crudo(2));
  const auto servicio = carpeta_.servicio();
  // A year before the stored rows, so the logger is known but has nothing in the period.
  const auto periodo = PeriodoInforme::mes(2024, 3);
  EXPECT_FALSE(servicio.tiene_muestras(carpeta_.store(), mac_, periodo));
  // An empty result and no file at the path, not a report without figures.
  EXPECT_FALSE(servicio.generar(carpeta_.store(), mac_, periodo, carpeta_.salida() / "x.pdf"));
  EXPECT_FALSE(std::filesystem::exists(carpeta_.salida() / "x.pdf"));
}

}  // namespace
}  // namespace tarnel
