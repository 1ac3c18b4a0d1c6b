/*
 * Checks the step that moves the humidity lines of a finished chart to an axis of their own. Most
 * checks run on chart XML built by grafico, with no workbook involved: the text goes through
 * grafico_con_eje_humedad and the result is parsed again and compared element by element. An empty
 * result means that nothing had to change, while input that cannot be read throws. The last test
 * goes through anadir_eje_humedad, which works on a file.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>

#include "reports/eje_humedad.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

// A line chart as the XLSX writer saves it, with `series` series.
std::string grafico(int series) {
  std::string ser;
  for (int i = 0; i < series; ++i) {
    // Series start at column B, because A holds the days; one letter is enough for up to 25
    // series.
    const std::string col(1, static_cast<char>('B' + i));
    ser += "<c:ser><c:idx val=\"" + std::to_string(i) + "\"/><c:order val=\"" + std::to_string(i) +
           "\"/><c:tx><c:strRef><c:f>Mes01!$" + col + "$1</c:f></c:strRef></c:tx><c:val><c:numRef><c:f>Mes01!$" + col +
           "$2:$" + col + "$3</c:f></c:numRef></c:val></c:ser>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/>"
         "<c:lineChart><c:grouping val=\"standard\"/>" +
         ser +
         "<c:marker val=\"1\"/><c:axId val=\"11\"/><c:axId val=\"12\"/></c:lineChart>"
         "<c:catAx><c:axId val=\"11\"/><c:crossAx val=\"12\"/></c:catAx>"
         "<c:valAx><c:axId val=\"12\"/><c:crossAx val=\"11\"/></c:valAx>"
         "</c:plotArea></c:chart></c:chartSpace>";
}

// Keeps document order, so comparing the result checks the sequence of the elements as well as
// their presence.
std::vector<std::string> nombres_hijos(const pugi::xml_node& nodo) {
  std::vector<std::string> out;
  for (const auto& h : nodo.children()) {
    out.emplace_back(h.name());
  }
  return out;
}

TEST(EjeHumedad, MueveLasSeriesDeHumedadASuEje) {
  // Four series stand for columns B to E: the two temperature ones stay in the first chart, and
  // the humidity ones, D and E, move to a second.
  const auto nuevo = grafico_con_eje_humedad(grafico(4));
  ASSERT_TRUE(nuevo);
  EXPECT_TRUE(nuevo->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(nuevo->c_str()));
  const auto plot = doc.child("c:chartSpace").child("c:chart").child("c:plotArea");
  // Element order of the chart schema: charts before axes.
  EXPECT_EQ(nombres_hijos(plot),
            (std::vector<std::string>{"c:layout", "c:lineChart", "c:lineChart", "c:catAx", "c:valAx", "c:valAx"}));
  const auto primero = plot.child("c:lineChart");
  const auto segundo = primero.next_sibling("c:lineChart");
  EXPECT_EQ(nombres_hijos(primero),
            (std::vector<std::string>{"c:grouping", "c:ser", "c:ser", "c:marker", "c:axId", "c:axId"}));
  EXPECT_EQ(nombres_hijos(segundo),
            (std::vector<std::string>{"c:grouping", "c:ser", "c:ser", "c:marker", "c:axId", "c:axId"}));
  EXPECT_STREQ(segundo.select_node("c:ser[1]//c:f").node().text().get(), "Mes01!$D$1");
  EXPECT_STREQ(segundo.select_node("c:ser[2]//c:f").node().text().get(), "Mes01!$E$1");
  // The new chart reuses category axis 11 and brings its own value axis, 200. The ids must match
  // the axis elements below, or the chart would point at nothing.
  EXPECT_STREQ(segundo.select_node("c:axId[1]").node().attribute("val").value(), "11");
  EXPECT_STREQ(segundo.select_node("c:axId[2]").node().attribute("val").value(), "200");

  // pugixml does not resolve namespaces, so XPath matches the c: prefix literally.
  const auto eje = plot.select_node("c:valAx[c:axId/@val='200']").node();
  ASSERT_TRUE(eje);
  EXPECT_EQ(nombres_hijos(eje), (std::vector<std::string>{"c:axId", "c:scaling", "c:delete", "c:axPos", "c:title",
                                                          "c:numFmt", "c:tickLblPos", "c:crossAx", "c:crosses",
                                                          "c:crossBetween"}));
  // The schema fixes this order, with the maximum before the minimum.
  EXPECT_EQ(nombres_hijos(eje.child("c:scaling")), (std::vector<std::string>{"c:orientation", "c:max", "c:min"}));
  EXPECT_STREQ(eje.select_node("c:title//a:t").node().text().get(), "HR (%)");
  EXPECT_STREQ(eje.child("c:crossAx").attribute("val").value(), "11");
  // The category axis stays the only one, shared by both charts.
  EXPECT_EQ(plot.select_nodes("c:catAx").size(), 1u);

  // A chart that already has the axis is left alone.
  EXPECT_FALSE(grafico_con_eje_humedad(*nuevo));
}

TEST(EjeHumedad, SinSeriesDeHumedadNoCambiaNada) {
  // With two series there is no humidity to move, which gives an empty result; broken XML is an
  // error instead.
  EXPECT_FALSE(grafico_con_eje_humedad(grafico(2)));
  EXPECT_THROW(grafico_con_eje_humedad("<c:chartSpace"), std::runtime_error);
}

TEST(EjeHumedad, FicheroQueNoEsUnLibro) {
  test::TempDir dir;
  { std::ofstream(dir / "roto.xlsx") << "no es un zip"; }
  EXPECT_THROW(anadir_eje_humedad(dir / "roto.xlsx"), std::runtime_error);
  std::ifstream f(dir / "roto.xlsx");
  std::string linea;
  // A failed attempt must leave the original content in place, so the text is read back after the
  // exception.
  std::getline(f, linea);
  EXPECT_EQ(linea, "no es un zip");
}

}  // namespace
}  // namespace tarnel
