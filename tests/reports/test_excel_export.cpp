/*
 * Exports small made-up devices to Excel workbooks and reads the files back to check sheets,
 * cells, styles, chart, file names and what is left on disk. Most tests build a device from raw
 * samples, pass it through the fixture's exportar() into a temporary folder and open the returned
 * path with LectorXlsx. Sample times are Unix seconds while the expected texts are Madrid local
 * time, so the process must already have that zone when the tests run. The later tests turn to
 * failures: a blocked rename, a full disk, a folder that cannot be created, and the release of the
 * caller's lock.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "LectorXlsx.h"
#include "support/TempDir.h"
#ifdef __linux__
#include "support/TmpfsPequeno.h"
#endif
#include "muestras_prueba.h"
#include "reports/excel_export.h"

namespace tarnel {
namespace {

using test::dispositivo_prueba;
using test::hora_local;
using test::LectorXlsx;
using test::MuestraPrueba;

// In seconds, like the timestamps it is added to.
constexpr std::int64_t MIN = 60;
// 03/03/2025 10:00:00 and 05/03/2025 08:30:00 in Madrid (literals: the zone is set only when main starts).
constexpr std::int64_t D3 = 1740992400;
constexpr std::int64_t D5 = 1741159800;

// The position in the array is the column: 0 to 4 are the daily table (A to E), 5 is the gap and 6
// to 8 the listing (G to I). The array below has no humidity columns, so its gap is column 3 and
// its listing starts at E.
const std::string HUM_HEADERS[] = {"Dia", "T Max", "T Min", "HR Max", "HR Min", "", "Fecha-Hora", "Temperatura", "Humedad"};
const std::string TEMP_HEADERS[] = {"Dia", "Max", "Min", "", "Fecha-Hora", "Temperatura"};

// Works for columns 0 to 25 only, as it yields a single letter. Columns count from zero but rows
// from one, as in the sheet: ref(6, 2) is "G2".
std::string columna(int col) { return std::string(1, static_cast<char>('A' + col)); }
std::string ref(int col, int fila) { return columna(col) + std::to_string(fila); }

class ExcelExport : public ::testing::Test {
 protected:
  // Sets both debug arguments of exportar_excel to the same value, so tests that use this helper
  // see them on together or off together.
  std::vector<std::filesystem::path> exportar(Dispositivo& device, bool depuracion = false) {
    return exportar_excel(device, dir.path(), depuracion, depuracion);
  }
  // Files left in the folder, temporary ones included.
  std::vector<std::string> ficheros() const {
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them
    // with a literal list.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // googletest builds a new fixture for each test, and the exact comparisons with ficheros() count
  // on this folder starting empty.
  test::TempDir dir;
};

// 0 is the reserved start-up record. Days 3 and 5 of March, with a sample of
// the 3rd stored after one of the 5th.
Dispositivo dispositivo_marzo(std::int64_t tipo) {
  // Raw temperatures are in steps of 1/128 degree and humidity in hundredths: 2700 is 21.09375ºC
  // and 5025 is 50.25%. Sample 4 has no humidity, which tests that a day may have it in part. It
  // also belongs to the 3rd although it follows sample 3 in position, so grouping by day cannot
  // rely on position order.
  return dispositivo_prueba(tipo, false,
                            {{0, 2560, D3 - 10 * MIN, true, 5000},
                             {1, 2560, D3, true, 5025},
                             {2, 2700, D3 + MIN, true, 4990},
                             {3, 2432, D5, true, 6000},
                             {4, 2600, D3 + 2 * MIN, true, std::nullopt}});
}

TEST_F(ExcelExport, DisposicionConHumedad) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  const auto rutas = exportar(device);
  ASSERT_EQ(rutas.size(), 1u);
  EXPECT_EQ(rutas[0], dir / "Camara 1 - 2025.xlsx");
  EXPECT_EQ(ficheros(), std::vector<std::string>{"Camara 1 - 2025.xlsx"});
  const LectorXlsx x(rutas[0]);
  ASSERT_EQ(x.hojas(), (std::vector<std::string>{"Mes03", "Resumen"}));
  const auto celdas = x.celdas("Mes03");
  for (int col = 0; col < 9; ++col) {
    EXPECT_EQ(x.valor("Mes03", ref(col, 1)), HUM_HEADERS[col]) << col;
  }
  EXPECT_FALSE(celdas.contains("J1"));

  // Daily table: days 3 and 5 in rows 2 and 3, no gap for the 4th.
  const std::vector<std::vector<std::string>> tabla = {{"3", "21.09", "20", "50.25", "49.9"},
                                                       {"5", "19", "19", "60", "60"}};
  // Row 2 sums up samples 1, 2 and 4: the maximum 2700 / 128 = 21.09375 is stored as 21.09, and
  // the humidity range comes from 50.25 and 49.9 alone. Day 5 has one sample, so its maximum and
  // minimum agree. The cells hold real numbers, "20" and not "20.00"; the two decimals come from
  // the format.
  for (int fila = 0; fila < 2; ++fila) {
    for (int col = 0; col < 5; ++col) {
      const auto c = celdas.at(ref(col, fila + 2));
      EXPECT_EQ(c.tipo, "n");
      EXPECT_EQ(c.valor, tabla[fila][col]) << ref(col, fila + 2);
      EXPECT_EQ(x.estilo(c.estilo).formato_numero, col == 0 ? "General" : "0.00") << ref(col, fila + 2);
      EXPECT_EQ(x.estilo(c.estilo).horizontal, "center");
    }
  }
  EXPECT_FALSE(celdas.contains("A4"));

  // Listing from row 2, day by day, position order within the day.
  const std::vector<std::vector<std::string>> listado = {{"03/03/2025 10:00:00", "20.0ºC", "50.25%"},
                                                         {"03/03/2025 10:01:00", "21.09ºC", "49.9%"},
                                                         {"03/03/2025 10:02:00", "20.31ºC", ""},
                                                         {"05/03/2025 08:30:00", "19.0ºC", "60.0%"}};
  // Unlike the daily table, the listing holds text with its unit, and a whole value keeps one
  // decimal: "20.0ºC". Sample 4 comes third, before the sample of the 5th.
  for (int fila = 0; fila < 4; ++fila) {
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(x.valor("Mes03", ref(6 + col, fila + 2)), listado[fila][col]) << ref(6 + col, fila + 2);
    }
    const auto estilo = x.estilo(celdas.at(ref(7, fila + 2)).estilo);
    EXPECT_EQ(estilo.patron_relleno, "none");
    EXPECT_FALSE(estilo.negrita);
  }
  // I4 belongs to sample 4: without humidity the cell is not written at all. G6 is the first row
  // after the four samples in rows 2 to 5.
  EXPECT_FALSE(celdas.contains("I4"));
  EXPECT_FALSE(celdas.contains("G6"));
  EXPECT_TRUE(x.comentarios("Mes03").empty());

  // Widths as stored in the file (non-integer ones to the writer's 1/256 steps), each column centred.
  const std::map<int, double> anchos = {{0, 5},  {1, 7},         {2, 7},  {3, 8},  {4, 8},
                                        {5, 3.5714285714285716}, {6, 21.84}, {7, 14}, {8, 14},
                                        {9, 3.5714285714285716}};
  // The tolerance of 1/64 is wider than the 1/256 step in which widths are stored, yet far too
  // small to let a different width pass.
  const auto cols = x.columnas("Mes03");
  for (const auto& [col, ancho] : anchos) {
    ASSERT_TRUE(cols.contains(col)) << col;
    EXPECT_NEAR(cols.at(col).ancho, ancho, 1.0 / 64) << col;
    EXPECT_EQ(x.estilo(cols.at(col).estilo).horizontal, "center") << col;
    EXPECT_EQ(x.estilo(cols.at(col).estilo).vertical, "center") << col;
  }
  // Column 10 (K) keeps its default width; the chart is anchored there.
  EXPECT_FALSE(cols.contains(10));
  // A cell's own style replaces that of its column, so centred columns alone would not centre the
  // written cells.
  for (const auto& [r, c] : celdas) {
    EXPECT_EQ(x.estilo(c.estilo).horizontal, "center") << r;
    EXPECT_EQ(x.estilo(c.estilo).vertical, "center") << r;
  }
}

// Temperature and humidity are two line charts in one plot area. They share the day axis and
// differ in their value axis, which is what the ids below establish.
TEST_F(ExcelExport, GraficoConEjeDeHumedad) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  const LectorXlsx x(exportar(device).at(0));
  const auto parte = x.parte_grafico("Mes03");
  ASSERT_TRUE(parte);
  const auto doc = x.xml(*parte);
  const auto chart = doc.child("c:chartSpace").child("c:chart");
  EXPECT_STREQ(chart.child("c:title").select_node(".//a:t").node().text().get(), "Temperaturas");
  const auto plot = chart.child("c:plotArea");

  std::vector<pugi::xml_node> lineas;
  for (const auto& l : plot.children("c:lineChart")) {
    lineas.push_back(l);
  }
  ASSERT_EQ(lineas.size(), 2u);
  // Turns each series into one string with its three references: name, categories and values. The
  // check inside is an EXPECT because ASSERT macros cannot be used in a function that returns a
  // value. A series without c:smooth passes, since the missing attribute reads as "0".
  const auto series = [](const pugi::xml_node& linea) {
    std::vector<std::string> out;
    for (const auto& s : linea.children("c:ser")) {
      out.push_back(std::string(s.select_node("c:tx//c:f").node().text().get()) + " " +
                    s.select_node("c:cat//c:f").node().text().get() + " " +
                    s.select_node("c:val//c:f").node().text().get());
      EXPECT_NE(s.child("c:smooth").attribute("val").as_string("0"), std::string("1"));
    }
    return out;
  };
  // The ranges end at row 3 because there are two daily rows; they must cover the daily table and
  // not the longer listing beside it.
  EXPECT_EQ(series(lineas[0]), (std::vector<std::string>{"Mes03!$B$1 Mes03!$A$2:$A$3 Mes03!$B$2:$B$3",
                                                          "Mes03!$C$1 Mes03!$A$2:$A$3 Mes03!$C$2:$C$3"}));
  EXPECT_EQ(series(lineas[1]), (std::vector<std::string>{"Mes03!$D$1 Mes03!$A$2:$A$3 Mes03!$D$2:$D$3",
                                                          "Mes03!$E$1 Mes03!$A$2:$A$3 Mes03!$E$2:$E$3"}));

  const auto ids = [](const pugi::xml_node& linea) {
    std::vector<std::string> out;
    for (const auto& id : linea.children("c:axId")) {
      out.emplace_back(id.attribute("val").value());
    }
    return out;
  };
  std::vector<pugi::xml_node> cat_axes;
  for (const auto& a : plot.children("c:catAx")) {
    cat_axes.push_back(a);
  }
  ASSERT_EQ(cat_axes.size(), 1u);
  const std::string cat = cat_axes[0].child("c:axId").attribute("val").value();
  EXPECT_STREQ(cat_axes[0].select_node(".//a:t").node().text().get(), "Dia del mes");
  // Checked first because the next lines index this list: entry 0 is the category axis and entry 1
  // the value axis.
  ASSERT_EQ(ids(lineas[0]).size(), 2u);
  EXPECT_EQ(ids(lineas[0])[0], cat);
  EXPECT_EQ(ids(lineas[1]), (std::vector<std::string>{cat, "200"}));

  std::map<std::string, pugi::xml_node> val_axes;
  for (const auto& a : plot.children("c:valAx")) {
    // Keyed by axis id, so the order of the axes in the file does not matter. The temperature axis
    // is then found through the id its chart refers to, the humidity axis through its fixed id
    // 200.
    val_axes[a.child("c:axId").attribute("val").value()] = a;
  }
  ASSERT_EQ(val_axes.size(), 2u);
  const auto temp = val_axes.at(ids(lineas[0])[1]);
  EXPECT_STREQ(temp.select_node(".//a:t").node().text().get(), "Temp (C)");
  const auto hr = val_axes.at("200");
  EXPECT_STREQ(hr.select_node(".//a:t").node().text().get(), "HR (%)");
  // The humidity scale is fixed at 0 to 100 whatever the data. Crossing at "max" puts this axis at
  // the far end of the day axis, on the right, away from the temperature scale.
  EXPECT_STREQ(hr.child("c:scaling").child("c:min").attribute("val").value(), "0");
  EXPECT_STREQ(hr.child("c:scaling").child("c:max").attribute("val").value(), "100");
  EXPECT_STREQ(hr.child("c:crosses").attribute("val").value(), "max");
  EXPECT_STREQ(hr.child("c:axPos").attribute("val").value(), "r");
  EXPECT_EQ(hr.child("c:crossAx").attribute("val").value(), cat);

  const auto ancla = x.ancla_grafico("Mes03");
  ASSERT_TRUE(ancla);
  EXPECT_EQ(ancla->columna, 10);  // K2
  EXPECT_EQ(ancla->fila, 1);
  // 28 cm by 15 cm at 96 pixels per inch: 28 / 2.54 * 96 is about 1058 and 15 / 2.54 * 96 about
  // 567. One pixel is allowed for rounding.
  EXPECT_NEAR(ancla->ancho_px, 28 / 2.54 * 96, 1.0);
  EXPECT_NEAR(ancla->alto_px, 15 / 2.54 * 96, 1.0);
}

TEST_F(ExcelExport, DisposicionSoloTemperatura) {
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                          {{0, 2560, D3 - MIN}, {1, 20, D3}, {2, 21, D3 + MIN}, {3, 2560, D5}});
  const LectorXlsx x(exportar(device).at(0));
  for (int col = 0; col < 6; ++col) {
    EXPECT_EQ(x.valor("Mes03", ref(col, 1)), TEMP_HEADERS[col]) << col;
  }
  // 21 x 0.0078125 = 0.1640625 cut to 0.16; 20 gives 0.15.
  EXPECT_EQ(x.valor("Mes03", "B2"), "0.16");
  // This value tells cutting from rounding: 20 x 0.0078125 = 0.15625 would round to 0.16. The
  // listing cuts in the same way, as F2 shows.
  EXPECT_EQ(x.valor("Mes03", "C2"), "0.15");
  EXPECT_EQ(x.estilo(x.celda("Mes03", "B2")->estilo).formato_numero, "0.00");
  EXPECT_EQ(x.valor("Mes03", "E2"), "03/03/2025 10:00:00");
  EXPECT_EQ(x.valor("Mes03", "F2"), "0.15ºC");
  EXPECT_EQ(x.valor("Mes03", "F4"), "20.0ºC");
  EXPECT_FALSE(x.celda("Mes03", "G2"));

  const std::map<int, double> anchos = {{0, 5}, {1, 6}, {2, 6}, {3, 3.5714285714285716}, {4, 21.84}, {5, 14}};
  const auto cols = x.columnas("Mes03");
  // Exactly six columns have a width here. There is no gap column after the listing, and the chart
  // starts right at the next one, G.
  EXPECT_EQ(cols.size(), anchos.size());
  for (const auto& [col, ancho] : anchos) {
    EXPECT_NEAR(cols.at(col).ancho, ancho, 1.0 / 64) << col;
    EXPECT_EQ(x.estilo(cols.at(col).estilo).horizontal, "center") << col;
  }

  const auto doc = x.xml(*x.parte_grafico("Mes03"));
  const auto plot = doc.child("c:chartSpace").child("c:chart").child("c:plotArea");
  // Without humidity there is one line chart with a single value axis, holding two series: maximum
  // and minimum.
  EXPECT_EQ(std::distance(plot.children("c:lineChart").begin(), plot.children("c:lineChart").end()), 1);
  EXPECT_EQ(std::distance(plot.children("c:valAx").begin(), plot.children("c:valAx").end()), 1);
  EXPECT_EQ(std::distance(plot.child("c:lineChart").children("c:ser").begin(),
                          plot.child("c:lineChart").children("c:ser").end()),
            2);
  EXPECT_STREQ(plot.select_node(".//c:ser/c:tx//c:f").node().text().get(), "Mes03!$B$1");
  const auto ancla = x.ancla_grafico("Mes03");
  EXPECT_EQ(ancla->columna, 6);  // G2
  EXPECT_EQ(ancla->fila, 1);
}

// The layout follows the samples and not only the device type: this is a temperature device, but
// one reading of 4000 (40%) is enough to bring in the humidity columns for the whole sheet.
TEST_F(ExcelExport, UnaMuestraConHumedadBastaParaLaDisposicionConHumedad) {
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                          {{0, 2560, D3 - MIN}, {1, 2560, D3}, {2, 2560, D3 + MIN, true, 4000}});
  const LectorXlsx x(exportar(device).at(0));
  EXPECT_EQ(x.valor("Mes03", "B1"), "T Max");
  EXPECT_EQ(x.valor("Mes03", "I1"), "Humedad");
  EXPECT_EQ(x.valor("Mes03", "D2"), "40");
  EXPECT_EQ(x.valor("Mes03", "I3"), "40.0%");
}

// The 3rd has a temperature but no humidity, so D2 and E2 stay unwritten instead of showing 0. The
// 5th still fills its own cells in row 3.
TEST_F(ExcelExport, DiaSinHumedadDejaVaciasSusCeldas) {
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false,
                                          {{0, 2560, D3 - MIN}, {1, 2560, D3}, {2, 2560, D5, true, 4000}});
  const LectorXlsx x(exportar(device).at(0));
  EXPECT_EQ(x.valor("Mes03", "A2"), "3");
  EXPECT_FALSE(x.celda("Mes03", "D2"));
  EXPECT_FALSE(x.celda("Mes03", "E2"));
  EXPECT_EQ(x.valor("Mes03", "D3"), "40");
}

// The last two samples are one second apart and land in different books, because the year is taken
// from local time: midnight of 01/01/2026 in Madrid is still 23:00 of 31/12/2025 in UTC. The
// samples of 2020 produce no book.
TEST_F(ExcelExport, AniosYMeses) {
  Dispositivo device = dispositivo_prueba(
      TIPO_DISPOSITIVO_TEMPERATURA, false,
      {{0, 2560, hora_local("01/06/2020 10:00:00")}, {1, 2560, hora_local("31/12/2020 23:00:00")},
       {2, 2560, hora_local("31/12/2025 23:59:59")}, {3, 2600, hora_local("01/01/2026 00:00:00")}});
  const auto rutas = exportar(device);
  ASSERT_EQ(rutas.size(), 2u);
  EXPECT_EQ(rutas[0].filename(), "Camara 1 - 2025.xlsx");
  EXPECT_EQ(rutas[1].filename(), "Camara 1 - 2026.xlsx");
  EXPECT_EQ(LectorXlsx(rutas[0]).hojas(), (std::vector<std::string>{"Mes12", "Resumen"}));
  EXPECT_EQ(LectorXlsx(rutas[1]).hojas(), (std::vector<std::string>{"Mes01", "Resumen"}));
  EXPECT_EQ(LectorXlsx(rutas[1]).valor("Mes01", "E2"), "01/01/2026 00:00:00");
  EXPECT_EQ(ficheros(), (std::vector<std::string>{"Camara 1 - 2025.xlsx", "Camara 1 - 2026.xlsx"}));
}

// The last second of 2020 is the limit: with nothing later the export returns an empty list and
// writes no file, without raising an error.
TEST_F(ExcelExport, HastaDosMilVeinteNoHayLibro) {
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                          {{0, 2560, hora_local("01/06/2020 10:00:00")},
                                           {1, 2560, hora_local("31/12/2020 23:59:59")},
                                           {2, 2560, hora_local("15/03/2019 12:00:00")}});
  EXPECT_TRUE(exportar(device).empty());
  EXPECT_TRUE(ficheros().empty());
}

TEST_F(ExcelExport, DiaSoloConErroresDeSensor) {
  // Raw 32760 and 32767 (0x7FF8 and 0x7FFF) are sensor errors, not temperatures. exportar() takes
  // the device by non-const reference, so each half builds a fresh one and cannot depend on what
  // the other export left in it.
  const auto crear = [] {
    return dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                              {{0, 2560, D3 - MIN}, {1, 32760, D3}, {2, 32767, D3 + MIN}});
  };
  {
    Dispositivo device = crear();
    const auto rutas = exportar(device);
    // The year still gives a workbook, with an empty sheet and no chart.
    ASSERT_EQ(rutas.size(), 1u);
    const LectorXlsx x(rutas[0]);
    EXPECT_EQ(x.celdas("Mes03").size(), 5u);  // the headers only
    EXPECT_FALSE(x.parte_grafico("Mes03"));
  }
  {
    Dispositivo device = crear();
    const LectorXlsx x(exportar(device, true).at(0));
    // Debug mode lists the errors but keeps them out of the daily table. With no daily rows there
    // is nothing to plot, hence no chart here either.
    EXPECT_FALSE(x.celda("Mes03", "A2"));
    EXPECT_EQ(x.valor("Mes03", "E2"), "03/03/2025 10:00:00");
    EXPECT_EQ(x.valor("Mes03", "F2"), "Error sensor 0x7FF8: " + std::string(*mensaje_error_sensor(32760)));
    EXPECT_EQ(x.valor("Mes03", "F3"), "Error sensor 0x7FFF: " + std::string(*mensaje_error_sensor(32767)));
    EXPECT_FALSE(x.parte_grafico("Mes03"));
  }
}

TEST_F(ExcelExport, MuestraReconstruidaEnDepuracion) {
  const auto crear = [] {
    // Position 128 is out of line with its neighbours, in time as well as in temperature, and is
    // replaced by their mean: (2560 + 2816) / 2 = 2688, which is 21.0ºC, and a time halfway
    // between D3 and D3 + 2 min, 10:01. This is the test that passes true as the second argument.
    return dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, true,
                              {{126, 2560, D3 - MIN}, {127, 2560, D3}, {128, 9000, D3 + 50 * MIN},
                               {129, 2816, D3 + 2 * MIN}});
  };
  {
    Dispositivo device = crear();
    const LectorXlsx x(exportar(device, true).at(0));
    EXPECT_EQ(x.valor("Mes03", "E3"), "03/03/2025 10:01:00");
    EXPECT_EQ(x.valor("Mes03", "F3"), "21.0ºC [interpolada]");
    // Both cells of the reconstructed row are highlighted, while F2, a sample taken as it was,
    // keeps the plain style. The colours are written with the opacity first, so the leading FF
    // means opaque.
    for (const char* r : {"E3", "F3"}) {
      const auto e = x.estilo(x.celda("Mes03", r)->estilo);
      EXPECT_EQ(e.patron_relleno, "solid") << r;
      EXPECT_EQ(e.color_relleno, "FFFFF2CC") << r;
      EXPECT_TRUE(e.negrita) << r;
      EXPECT_EQ(e.color_fuente, "FF9C5700") << r;
      EXPECT_EQ(e.horizontal, "center") << r;
    }
    EXPECT_EQ(x.estilo(x.celda("Mes03", "F2")->estilo).patron_relleno, "none");
    const auto notas = x.comentarios("Mes03");
    // A single note, on the temperature cell. It preserves the raw readings that the interpolated
    // ones displaced, so the original data can still be recovered from the sheet.
    ASSERT_EQ(notas.size(), 1u);
    EXPECT_EQ(notas.at("F3").autor, "Tarnel");
    EXPECT_EQ(notas.at("F3").texto,
              "Muestra reconstruida. Conflicto de escritura de página del firmware FeasyCom; se interpolaron "
              "temperatura y timestamp. Posición 128; temperatura raw original 9000; timestamp raw original " +
                  std::to_string(D3 + 50 * MIN) + ". Se usó la media de las posiciones 127 y 129.");
    EXPECT_NEAR(x.columnas("Mes03").at(5).ancho, 25, 1.0 / 64);
  }
  {
    Dispositivo device = crear();
    // Without debug mode the value is still the interpolated one; only the tag, the highlight, the
    // note and the wider column disappear.
    const LectorXlsx x(exportar(device).at(0));
    EXPECT_EQ(x.valor("Mes03", "F3"), "21.0ºC");
    EXPECT_EQ(x.estilo(x.celda("Mes03", "F3")->estilo).patron_relleno, "none");
    EXPECT_TRUE(x.comentarios("Mes03").empty());
    EXPECT_NEAR(x.columnas("Mes03").at(5).ancho, 14, 1.0 / 64);
  }
}

TEST_F(ExcelExport, ListadoMasLargoQueLaTablaYAlReves) {
  // 40 samples on one day: one daily row, 40 listing rows; and the other way round.
  Dispositivo largo = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, D3 - MIN}});
  for (int i = 1; i <= 40; ++i) {
    // Sample i lands in row i + 1, so the fortieth is in row 41 although the daily table ends at
    // row 2.
    largo.datos_tree.colocar_cargado(i, test::dato_prueba({i, 2560 + i, D3 + i * MIN}));
  }
  const LectorXlsx x(exportar(largo).at(0));
  EXPECT_EQ(x.valor("Mes03", "A2"), "3");
  EXPECT_FALSE(x.celda("Mes03", "A3"));
  EXPECT_EQ(x.valor("Mes03", "E41"), "03/03/2025 10:40:00");

  Dispositivo ancho = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, D3 - MIN}});
  for (int dia = 1; dia <= 31; ++dia) {
    // The day is padded to two digits to match the dd/mm/yyyy form of the other hora_local()
    // calls. One sample on each of the 31 days gives 31 daily rows, the last in row 32.
    ancho.datos_tree.colocar_cargado(dia, test::dato_prueba({dia, 2560, hora_local(
        (dia < 10 ? "0" : "") + std::to_string(dia) + "/05/2025 12:00:00")}));
  }
  const LectorXlsx y(exportar(ancho).at(0));
  EXPECT_EQ(y.valor("Mes05", "A32"), "31");
  EXPECT_EQ(y.valor("Mes05", "E32"), "31/05/2025 12:00:00");
}

TEST_F(ExcelExport, NombresDeFichero) {
  struct Caso {
    std::optional<std::string> nombre;
    std::string fichero;
  };
  // A missing name and ".." fall back to the number 250317100001. Characters such as / : < > * ?
  // become one underscore each, accents are kept and the trailing space is dropped: "<fría>*? "
  // ends as "_fría___" with a single space before the dash.
  const Caso casos[] = {
      {std::nullopt, "250317100001 - 2025.xlsx"},
      {std::string(""), "250317100001 - 2025.xlsx"},
      {std::string("../x:y"), ".._x_y - 2025.xlsx"},
      {std::string(".."), "250317100001 - 2025.xlsx"},
      {std::string("Cámara <fría>*? "), "Cámara _fría___ - 2025.xlsx"},
  };
  for (const auto& c : casos) {
    Dispositivo device =
        dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, D3 - MIN}, {1, 2560, D3}}, c.nombre);
    const auto rutas = exportar(device);
    ASSERT_EQ(rutas.size(), 1u);
    EXPECT_EQ(rutas[0], dir / c.fichero);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.fichero)) << c.fichero;
    // Several cases share a file name, so each book is removed before the next one; otherwise the
    // check above could find the file of an earlier case.
    std::filesystem::remove(rutas[0]);
  }
  EXPECT_TRUE(ficheros().empty());
}

TEST_F(ExcelExport, ReemplazaYNoDejaRestos) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  { std::ofstream(dir / "Camara 1 - 2025.xlsx") << "viejo"; }
  // The braces above close the old file before the export, so its content is on disk when the new
  // book takes its place.
  const auto rutas = exportar(device);
  EXPECT_EQ(LectorXlsx(rutas.at(0)).hojas(), (std::vector<std::string>{"Mes03", "Resumen"}));
  EXPECT_EQ(ficheros(), std::vector<std::string>{"Camara 1 - 2025.xlsx"});
}

TEST_F(ExcelExport, UnFalloNoDejaLibroAMedias) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  // A folder under the workbook's name: the final rename cannot happen.
  std::filesystem::create_directories(dir / "Camara 1 - 2025.xlsx" / "ocupado");
  // The folder must survive with its content and no temporary may stay beside it. EXPECT_THROW
  // also accepts derived types, so a std::filesystem::filesystem_error would pass.
  EXPECT_THROW(exportar(device), std::runtime_error);
  EXPECT_EQ(ficheros(), std::vector<std::string>{"Camara 1 - 2025.xlsx"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Camara 1 - 2025.xlsx"));
}

#ifdef __linux__
// On a full disk the error names the workbook the user asked for, not its
// hidden temporary, and says why in Spanish; the writer's English "[ERROR]"
// lines stay out of the terminal, which is its own again afterwards.
TEST_F(ExcelExport, UnDiscoLlenoNombraElLibroYNoDejaLineasDelEscritor) {
  test::TmpfsPequeno disco(512);
  if (!disco.montado()) {
    // Not every machine lets the test mount its small file system; there the test is skipped, not
    // failed.
    GTEST_SKIP() << disco.motivo();
  }
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  disco.llenar();
  ::testing::internal::CaptureStderr();
  std::string error;
  try {
    exportar_excel(device, disco.path());
    // Records the failure without leaving the test, so the capture of stderr started above is
    // still ended below.
    ADD_FAILURE() << "a workbook was written on a full disk";
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  // A marker written through the same stderr after the export. If the stream had been left
  // redirected, the marker would be missing from the capture; if the writer's lines had leaked,
  // there would be text before it.
  std::fputs("tras el libro\n", stderr);
  const std::string salida = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "No se pudo guardar el libro Excel «" + (disco / "Camara 1 - 2025.xlsx").string() +
                       "»: el disco está lleno");
  EXPECT_EQ(salida, "tras el libro\n");
  // Takes away the filler first, so that whatever remains in the folder was left by the export.
  disco.vaciar();
  EXPECT_TRUE(std::filesystem::is_empty(disco.path())) << "nothing half-written is left";
}
#endif

TEST_F(ExcelExport, CarpetaQueNoSePuedeCrear) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  { std::ofstream(dir / "fichero") << "x"; }
  // The parent is a regular file, so no folder can be created below it.
  EXPECT_THROW(exportar_excel(device, dir / "fichero" / "sub"), std::runtime_error);
}

TEST_F(ExcelExport, CreaLaCarpetaYSueltaElBloqueo) {
  Dispositivo device = dispositivo_marzo(TIPO_DISPOSITIVO_TEMP_HUM);
  std::recursive_mutex bloqueo;
  const auto rutas = exportar_excel(device, dir / "nueva" / "carpeta", false, false, &bloqueo);
  ASSERT_EQ(rutas.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(rutas[0]));
  bool libre = false;
  // The attempt is made from another thread because a recursive mutex lets its owner lock it
  // again: here try_lock() would succeed even if the export still held it. The join comes before
  // libre is read, so the two threads do not race.
  std::thread([&] {
    libre = bloqueo.try_lock();
    if (libre) {
      bloqueo.unlock();
    }
  }).join();
  EXPECT_TRUE(libre);
}

}  // namespace
}  // namespace tarnel
