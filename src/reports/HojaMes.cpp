/*
 * Lays out one month's sheet from samples grouped by day. The daily extremes and the flat listing
 * are worked out first; then come the column widths, the header and the rows, and last the chart
 * over the rows of the daily table. One column layout, chosen by the humidity option, is handed to
 * each writing step so that they agree on positions. A cell that libxlsxwriter refuses stops the
 * sheet with an exception.
 */
#include "reports/HojaMes.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "foundations/readings.h"
#include "reports/muestras_exportables.h"

namespace tarnel {

namespace {

constexpr double ANCHO_SEPARADOR = 3.5714285714285716;
constexpr double ANCHO_FECHA = 21.84;
constexpr double ANCHO_TEMPERATURA = 14;
constexpr double ANCHO_TEMPERATURA_CON_NOTAS = 25;
constexpr double ANCHO_HUMEDAD = 14;
constexpr std::string_view MARCA_INTERPOLADA = " [interpolada]";
// 28 cm by 15 cm at 96 dots per inch, against the writer's 480 x 288 pixel default.
constexpr double CM_POR_PULGADA = 2.54;
constexpr double PUNTOS_POR_PULGADA = 96;
constexpr double ANCHO_GRAFICO_PX = 28 / CM_POR_PULGADA * PUNTOS_POR_PULGADA;
constexpr double ALTO_GRAFICO_PX = 15 / CM_POR_PULGADA * PUNTOS_POR_PULGADA;
constexpr double ANCHO_GRAFICO_DEFECTO_PX = 480;
constexpr double ALTO_GRAFICO_DEFECTO_PX = 288;

// Widths are given as the file stores them; the writer adds the 5-pixel cell
// padding of 7-pixel digits to what it is handed, so take it off first.
double ancho_para_escritor(double ancho) { return ancho - 5.0 / 7.0; }

// A cell the writer refused (a month beyond the sheet's row limit) must not pass unnoticed.
void comprobar(lxw_error error, const std::string& hoja) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error("No se pudo escribir la hoja «" + hoja + "» del libro Excel: " + lxw_strerror(error));
  }
}

struct Columna {
  const char* cabecera;
  double ancho;
};

}  // namespace

// Zero-based positions of everything on the sheet. The daily table fills columns from 0 on, so the
// size of `tabla` must match the first column of the listing, `fecha`.
struct HojaMes::Columnas {
  // Daily table from column A: day, maxima and minima; then a spacer.
  std::vector<Columna> tabla;
  lxw_col_t fecha = 0;
  lxw_col_t temperatura = 0;
  // Empty in the temperature-only layout, which is how the writing steps know to skip the column.
  std::optional<lxw_col_t> humedad;
  // Spacer after the listing, humidity layout only.
  std::optional<lxw_col_t> separador_final;
  lxw_col_t grafico = 0;
  // Columns of the chart's series.
  std::vector<lxw_col_t> series_temperatura;
  // Either empty or maximum then minimum, the order in which the daily row is written.
  std::vector<lxw_col_t> series_humedad;

  static Columnas para(bool con_humedad) {
    Columnas c;
    if (con_humedad) {
      // Six entries take A to F, so the listing starts at 6 (G) and, after its spacer in 9 (J),
      // the chart sits at 10 (K).
      c.tabla = {{"Dia", 5}, {"T Max", 7}, {"T Min", 7}, {"HR Max", 8}, {"HR Min", 8}, {"", ANCHO_SEPARADOR}};
      c.fecha = 6;
      c.temperatura = 7;
      c.humedad = 8;
      c.separador_final = 9;
      c.grafico = 10;
      c.series_temperatura = {1, 2};
      c.series_humedad = {3, 4};
    } else {
      // Four entries take A to D; the listing follows in E and F and the chart starts at G, with
      // no spacer between.
      c.tabla = {{"Dia", 5}, {"Max", 6}, {"Min", 6}, {"", ANCHO_SEPARADOR}};
      c.fecha = 4;
      c.temperatura = 5;
      c.grafico = 6;
      c.series_temperatura = {1, 2};
    }
    return c;
  }
};

HojaMes::HojaMes(lxw_workbook* libro, lxw_worksheet* hoja, std::string nombre, const FormatosLibro& formatos,
                 const OpcionesExcel& opciones)
    : libro_(libro), hoja_(hoja), nombre_(std::move(nombre)), formatos_(formatos), opciones_(opciones) {}

// Temperature and humidity are judged separately, so a sample with only one usable value still
// counts for that one.
std::vector<FilaDiaria> HojaMes::resumen_diario(const MuestrasPorDia& dias) {
  std::vector<FilaDiaria> out;
  for (const auto& [dia, muestras] : dias) {
    std::optional<std::int32_t> t_max;
    std::optional<std::int32_t> t_min;
    std::optional<double> hr_max;
    std::optional<double> hr_min;
    for (const auto& muestra : muestras) {
      const DatoT& d = muestra.dato;
      if (!_temperatura_no_exportable(d)) {
        // While there is no extreme yet, value_or yields the sample itself, so the first usable
        // reading sets both and no artificial starting value can leak into the result.
        t_max = std::max(t_max.value_or(d.temperatura), d.temperatura);
        t_min = std::min(t_min.value_or(d.temperatura), d.temperatura);
      }
      if (!_humedad_no_exportable(d)) {
        hr_max = std::max(hr_max.value_or(d.humedad_float), d.humedad_float);
        hr_min = std::min(hr_min.value_or(d.humedad_float), d.humedad_float);
      }
    }
    // A day without a usable temperature gets no row, even if it has humidity; its humidity
    // extremes are dropped.
    if (t_max) {
      // Truncation to hundredths keeps the order, so the extremes of the raw values give those of the degrees.
      out.push_back({dia, temperature_to_precise_float(*t_max), temperature_to_precise_float(*t_min), hr_max, hr_min});
    }
  }
  return out;
}

// The pointers refer to the samples inside `dias`, which must outlive the result and stay
// unmodified.
std::vector<const MuestraExportable*> HojaMes::listado(const MuestrasPorDia& dias, bool incluir_errores_sensor) {
  std::vector<const MuestraExportable*> out;
  for (const auto& [dia, muestras] : dias) {
    for (const auto& muestra : muestras) {
      // Sensor errors get in only on request; other readings without an exportable temperature
      // stay out either way.
      if (!_temperatura_no_exportable(muestra.dato) ||
          (incluir_errores_sensor && temperature_is_sensor_error(muestra.dato.temperatura))) {
        out.push_back(&muestra);
      }
    }
  }
  return out;
}

void HojaMes::escribir(const MuestrasPorDia& dias) {
  const Columnas c = Columnas::para(opciones_.con_humedad);
  const auto resumen = resumen_diario(dias);
  const auto listadas = listado(dias, opciones_.incluir_errores_sensor);
  // Worked out before the columns are set, because the temperature column is widened only if some
  // listed sample will carry the mark.
  const bool con_notas = opciones_.marcar_correcciones &&
                         std::any_of(listadas.begin(), listadas.end(),
                                     [](const MuestraExportable* m) { return m->correccion.has_value(); });

  escribir_columnas(c, con_notas);
  escribir_cabecera(c);
  // Both tables share their rows and constant-memory mode needs rows in order: one pass.
  const std::size_t filas = std::max(resumen.size(), listadas.size());
  for (std::size_t i = 0; i < filas; ++i) {
    // Row 0 holds the headers, so entry i goes to row i + 1. The last daily row therefore equals
    // the number of days, which is what the chart receives.
    const auto fila = static_cast<unsigned>(i + 1);
    // The tables have different lengths: with 31 days and 4000 samples, rows from 32 on carry only
    // the listing.
    if (i < resumen.size()) {
      escribir_fila_diaria(c, fila, resumen[i]);
    }
    if (i < listadas.size()) {
      escribir_muestra(c, fila, *listadas[i]);
    }
  }
  // Without daily rows the chart's ranges would run from row 1 back to row 0.
  if (!resumen.empty()) {
    insertar_grafico(c, static_cast<unsigned>(resumen.size()));
  }
}

void HojaMes::escribir_columnas(const Columnas& c, bool con_notas) const {
  // Column formats centre the empty cells too, without writing each of them.
  const auto columna = [this](lxw_col_t col, double ancho) {
    // A stored width of 5 is handed over as 5 - 5/7, about 4.29.
    worksheet_set_column(hoja_, col, col, ancho_para_escritor(ancho), formatos_.centrado);
  };
  for (std::size_t i = 0; i < c.tabla.size(); ++i) {
    columna(static_cast<lxw_col_t>(i), c.tabla[i].ancho);
  }
  columna(c.fecha, ANCHO_FECHA);
  columna(c.temperatura, con_notas ? ANCHO_TEMPERATURA_CON_NOTAS : ANCHO_TEMPERATURA);
  if (c.humedad) {
    columna(*c.humedad, ANCHO_HUMEDAD);
  }
  if (c.separador_final) {
    columna(*c.separador_final, ANCHO_SEPARADOR);
  }
}

void HojaMes::escribir_cabecera(const Columnas& c) const {
  const auto cabecera = [this](lxw_col_t col, const char* texto) {
    // Spacer columns have an empty heading; their header cell is left unwritten.
    if (*texto != '\0') {
      comprobar(worksheet_write_string(hoja_, 0, col, texto, formatos_.centrado), nombre_);
    }
  };
  for (std::size_t i = 0; i < c.tabla.size(); ++i) {
    cabecera(static_cast<lxw_col_t>(i), c.tabla[i].cabecera);
  }
  cabecera(c.fecha, "Fecha-Hora");
  cabecera(c.temperatura, "Temperatura");
  if (c.humedad) {
    cabecera(*c.humedad, "Humedad");
  }
}

void HojaMes::escribir_fila_diaria(const Columnas& c, unsigned fila, const FilaDiaria& dia) const {
  comprobar(worksheet_write_number(hoja_, fila, 0, dia.dia, formatos_.centrado), nombre_);
  comprobar(worksheet_write_number(hoja_, fila, c.series_temperatura[0], dia.temperatura_max, formatos_.numero), nombre_);
  comprobar(worksheet_write_number(hoja_, fila, c.series_temperatura[1], dia.temperatura_min, formatos_.numero), nombre_);
  // Cells stay blank when the day had no usable humidity. Testing the maximum is enough, since
  // resumen_diario sets both extremes together.
  if (!c.series_humedad.empty() && dia.humedad_max) {
    comprobar(worksheet_write_number(hoja_, fila, c.series_humedad[0], *dia.humedad_max, formatos_.numero), nombre_);
    comprobar(worksheet_write_number(hoja_, fila, c.series_humedad[1], *dia.humedad_min, formatos_.numero), nombre_);
  }
}

void HojaMes::escribir_muestra(const Columnas& c, unsigned fila, const MuestraExportable& muestra) const {
  const DatoT& d = muestra.dato;
  const bool marcada = opciones_.marcar_correcciones && muestra.correccion.has_value();
  // The debug text is used just for sensor errors that were asked for; a normal reading keeps its
  // usual text even with that option on.
  std::string temperatura = opciones_.incluir_errores_sensor && temperature_is_sensor_error(d.temperatura)
                                ? d.get_temperatura_debug_string()
                                : d.get_temperatura_string();
  if (marcada) {
    temperatura += MARCA_INTERPOLADA;
  }
  // The highlight covers time and temperature; the humidity cell of a marked row keeps the plain
  // format.
  lxw_format* formato = marcada ? formatos_.corregido : formatos_.centrado;
  comprobar(worksheet_write_string(hoja_, fila, c.fecha, d.get_timestamp_string().c_str(), formato), nombre_);
  comprobar(worksheet_write_string(hoja_, fila, c.temperatura, temperatura.c_str(), formato), nombre_);
  if (c.humedad) {
    const std::string humedad = d.get_humedad_string();
    // A sample without humidity text leaves its cell blank, still centred by the column format.
    if (!humedad.empty()) {
      comprobar(worksheet_write_string(hoja_, fila, *c.humedad, humedad.c_str(), formatos_.centrado), nombre_);
    }
  }
  if (marcada) {
    // The library's author field is a non-const char pointer, so a string literal cannot be
    // assigned to it.
    char autor[] = "Tarnel";
    lxw_comment_options nota{};
    nota.author = autor;
    // `marcada` guarantees that the correction has a value; its text becomes the note on the
    // temperature cell.
    comprobar(worksheet_write_comment_opt(hoja_, fila, c.temperatura, muestra.correccion->c_str(), &nota), nombre_);
  }
}

// `dias` is both the number of daily rows and the zero-based index of the last one.
void HojaMes::insertar_grafico(const Columnas& c, unsigned dias) const {
  lxw_chart* grafico = workbook_add_chart(libro_, LXW_CHART_LINE);
  chart_title_set_name(grafico, "Temperaturas");
  chart_axis_set_name(grafico->y_axis, "Temp (C)");
  chart_axis_set_name(grafico->x_axis, "Dia del mes");
  // The humidity series come last: the saved chart moves them onto their own axis.
  std::vector<lxw_col_t> columnas = c.series_temperatura;
  columnas.insert(columnas.end(), c.series_humedad.begin(), c.series_humedad.end());
  for (const lxw_col_t col : columnas) {
    lxw_chart_series* serie = chart_add_series(grafico, nullptr, nullptr);
    // The day numbers in column A label the axis. With 31 days the range is rows 1 to 31, which
    // the sheet shows as A2:A32.
    chart_series_set_categories(serie, nombre_.c_str(), 1, 0, dias, 0);
    chart_series_set_values(serie, nombre_.c_str(), 1, col, dias, col);
    // The series takes its name from the header cell of its column, so the legend follows the
    // headings of the table.
    chart_series_set_name_range(serie, nombre_.c_str(), 0, col);
    chart_series_set_smooth(serie, LXW_FALSE);
  }
  lxw_chart_options opciones{};
  // The library takes a scale, not a size: 28 cm is about 1058 pixels, and 1058 / 480 gives about
  // 2.20; the height comes to about 567 / 288, or 1.97.
  opciones.x_scale = ANCHO_GRAFICO_PX / ANCHO_GRAFICO_DEFECTO_PX;
  opciones.y_scale = ALTO_GRAFICO_PX / ALTO_GRAFICO_DEFECTO_PX;
  comprobar(worksheet_insert_chart_opt(hoja_, 1, c.grafico, grafico, &opciones), nombre_);
}

}  // namespace tarnel
