/*
 * Copies a device's samples, computes monthly figures and excursions over the whole record, and
 * then splits the samples by year and month to write one workbook per year. Each workbook is built
 * in a temporary file, saved, given its humidity axis if the device has humidity, and only then
 * confirmed under its final name. The summary sheet draws on the whole-record results, while the
 * month sheets see just their own days.
 */
#include "reports/excel_export.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "reports/DatosExportacion.h"
#include "reports/FormatosLibro.h"
#include "reports/HojaMes.h"
#include "reports/HojaResumen.h"
#include "reports/LecturasRegistro.h"
#include "reports/LibroExcel.h"
#include "reports/agrupacion.h"
#include "reports/eje_humedad.h"
#include "reports/motivo_libro.h"

namespace tarnel {

namespace {

// Two digits with a leading zero: 3 gives "Mes03" and 12 gives "Mes12". The arithmetic holds only
// for values from 0 to 99.
std::string nombre_hoja(int mes) {
  char digitos[2] = {static_cast<char>('0' + mes / 10), static_cast<char>('0' + mes % 10)};
  return "Mes" + std::string(digitos, 2);
}

// What the summary sheet needs for one year. Apart from the year these are references to the
// exporter's locals and arguments, so it must not outlive the call it is built for.
struct ResumenAnio {
  int anio;
  const CabeceraResumen& cabecera;
  const LecturasRegistro& lecturas;
  const std::map<std::int64_t, CifrasPeriodo>& por_mes;
  const std::vector<Excursion>& excursiones;  // the whole record's
  const TramosUmbrales& reglas;
  const std::vector<std::string>& cabezas;
  const std::vector<ExcursionNumerada>& numeradas;
};

// Sheets are added in the order they will appear: the months ascending, then the summary.
// guardar() comes last because the humidity axis is added to the saved package, not to the open
// book.
void escribir_libro(const FicheroTemporal& temporal, const MuestrasPorMes& meses, const OpcionesExcel& opciones,
                    const ResumenAnio& resumen) {
  LibroExcel libro(temporal.ruta(), temporal.destino());
  const FormatosLibro formatos = FormatosLibro::crear(libro.get());
  for (const auto& [mes, dias] : meses) {
    const std::string nombre = nombre_hoja(mes);
    HojaMes(libro.get(), libro.agregar_hoja(nombre), nombre, formatos, opciones).escribir(dias);
  }
  HojaResumen(libro.agregar_hoja(HojaResumen::NOMBRE), formatos, opciones.con_humedad)
      .escribir(resumen.cabecera,
                HojaResumen::filas(resumen.por_mes, resumen.anio, resumen.excursiones, resumen.reglas),
                HojaResumen::filas_excursiones(resumen.lecturas, resumen.excursiones, resumen.anio, resumen.numeradas),
                resumen.cabezas);
  libro.guardar();
}

}  // namespace

std::vector<std::filesystem::path> exportar_excel(Dispositivo& device, std::optional<std::filesystem::path> folder,
                                                  bool incluir_errores_sensor, bool marcar_correcciones,
                                                  std::recursive_mutex* bloqueo,
                                                  std::span<const std::shared_ptr<Dispositivo>> registrados,
                                                  const AjustesAlarma& ajustes,
                                                  const std::vector<std::string>& cabezas, const TramosUmbrales& reglas,
                                                  const std::vector<ExcursionNumerada>& numeradas) {
  const std::filesystem::path carpeta = preparar_carpeta_exportacion(std::move(folder));
  // The lock is passed only to this step; everything below works on `datos`, so a slow workbook
  // does not hold up the store.
  DatosExportacion datos = DatosExportacion::tomar(device, bloqueo, registrados);
  const OpcionesExcel opciones{incluir_errores_sensor, marcar_correcciones, datos.con_humedad};
  const TramosUmbrales vigentes = reglas_o_actuales(reglas, datos.umbral_alta, datos.umbral_baja, ajustes);
  // Over the whole record, so that an excursion across New Year is one and
  // December's last sample counts until January's first.
  const LecturasRegistro lecturas(datos.muestras);
  const std::vector<Excursion> excursiones = lecturas.excursiones(vigentes);
  const auto por_mes = lecturas.cifras(vigentes, LecturasRegistro::por_mes);
  const CabeceraResumen cabecera{datos.nombre, datos.identificador, timestamp_now(),
                                 std::string("Tarnel ") + TARNEL_VERSION_TEXTO};
  // The samples are moved out here, so the figures and excursions over the whole record have to be
  // computed above.
  MuestrasPorAnio anios = _agrupar(std::move(datos.muestras));

  std::vector<std::filesystem::path> escritos;
  for (auto& [anio, meses] : anios) {
    // 2020 is skipped and 2021 is the first year written. Skipped years still counted in the
    // figures and excursions above, so an excursion that began in 2020 keeps its true start.
    if (anio <= ULTIMO_ANIO_SIN_EXCEL) {
      continue;
    }
    const auto destino = carpeta / path_from_text(datos.nombre_base + " - " + std::to_string(anio) + ".xlsx");
    FicheroTemporal temporal(destino);
    escribir_libro(temporal, meses, opciones,
                   ResumenAnio{anio, cabecera, lecturas, por_mes, excursiones, vigentes, cabezas, numeradas});
    try {
      // The axis is added to the temporary before it is confirmed, so a failure here leaves no
      // workbook without its axis under the final name.
      if (opciones.con_humedad) {
        anadir_eje_humedad(temporal.ruta());
      }
      temporal.confirmar();
    } catch (const std::exception&) {
      // The hidden temporary is no name the user knows.
      if (disco_lleno(carpeta)) {
        throw std::runtime_error("No se pudo guardar el libro Excel «" + path_text(destino) + "»: el disco está lleno");
      }
      throw;
    }
    // Listed only once confirmed, so the result names finished workbooks alone.
    escritos.push_back(destino);
    // Frees this year's samples before the next workbook is built, which keeps memory down on a
    // long record.
    meses.clear();
  }
  return escritos;
}

}  // namespace tarnel
