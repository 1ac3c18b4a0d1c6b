/*
 * Writes one device's samples to a semicolon-separated UTF-8 file. The samples are first copied
 * out of the device, then the header and the rows go through the same line writer into a temporary
 * file. That file is confirmed as the destination only once the stream has closed without error,
 * so a failed export does not get that far.
 */
#include "reports/csv_export.h"

#include <array>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "foundations/folders.h"
#include "reports/DatosExportacion.h"
#include "foundations/FicheroTemporal.h"

namespace tarnel {

namespace {

// Lets spreadsheet programs recognise the text as UTF-8.
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr char SEPARADOR = ';';
constexpr std::string_view FIN_LINEA = "\r\n";
constexpr std::array<std::string_view, 6> CABECERA = {"Posicion",       "Fecha-Hora",         "Temperatura",
                                                      "Humedad",        "Timestamp real", "Marca nuevo periodo"};

std::string_view booleano(bool valor) { return valor ? "True" : "False"; }

// N comes from the array, so the header and the rows must each be built with the same six columns.
template <std::size_t N>
void escribir_linea(std::ostream& out, const std::array<std::string, N>& campos) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) {
      out << SEPARADOR;
    }
    out << campo_csv(campos[i]);
  }
  out << FIN_LINEA;
}

}  // namespace

std::string campo_csv(std::string_view campo) {
  // A decimal comma is not in this set, so 21,5 stays bare, while a;"b" is written as "a;""b""".
  if (campo.find_first_of(";\"\r\n") == std::string_view::npos) {
    return std::string(campo);
  }
  std::string out = "\"";
  for (const char c : campo) {
    if (c == '"') {
      out.push_back('"');
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<std::filesystem::path> exportar_csv(Dispositivo& device, std::optional<std::filesystem::path> folder,
                                                std::recursive_mutex* bloqueo,
                                                std::span<const std::shared_ptr<Dispositivo>> registrados) {
  const std::filesystem::path carpeta = preparar_carpeta_exportacion(std::move(folder));
  const DatosExportacion datos = DatosExportacion::tomar(device, bloqueo, registrados);
  const auto destino = carpeta / path_from_text(datos.nombre_base + " - datos.csv");

  FicheroTemporal temporal(destino);
  {
    // Binary mode keeps the line ending as given; text mode on Windows would turn \r\n into
    // \r\r\n.
    std::ofstream fichero(temporal.ruta(), std::ios::binary | std::ios::trunc);
    fichero << BOM;
    std::array<std::string, CABECERA.size()> campos;
    for (std::size_t i = 0; i < CABECERA.size(); ++i) {
      campos[i] = CABECERA[i];
    }
    escribir_linea(fichero, campos);
    for (const auto& muestra : datos.muestras) {
      const DatoT& d = muestra.dato;
      escribir_linea(fichero, std::array<std::string, 6>{std::to_string(muestra.posicion), d.get_timestamp_string(),
                                                         d.get_temperatura_string(), d.get_humedad_string(),
                                                         std::string(booleano(d.timestamp_real)),
                                                         std::string(booleano(d.timestamp_marca_nuevo_periodo))});
    }
    // Closing flushes what is still buffered, so a full disk may show only now. A failed open or
    // an earlier failed write leaves the stream in error too, so this one test covers them all.
    fichero.close();
    if (!fichero) {
      throw std::runtime_error("No se pudo escribir «" + path_text(destino) + "»");
    }
  }
  temporal.confirmar();
  return {destino};
}

}  // namespace tarnel
