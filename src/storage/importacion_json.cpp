/*
 * Turns a JSON file into a device map, or into one message saying why it could not. The public
 * function separates an absent file from an unreadable one, reads the text and hands it to a local
 * parser that throws at the first fault. A single faulty device therefore discards the whole
 * import, and no partly filled map comes out.
 */
#include "storage/importacion_json.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "storage/json_text.h"
#include "storage/record_dictionaries.h"

namespace tarnel {

namespace {

// The whole name must be decimal digits, so "", "-1" and "12a" are refused. So is
// 9223372036854775808, one more than the signed 64-bit integers used for identifiers in the
// database can hold.
std::optional<std::uint64_t> clave_entera(const rapidjson::Value& nombre) {
  const char* inicio = nombre.GetString();
  const char* fin = inicio + nombre.GetStringLength();
  std::uint64_t valor = 0;
  const auto [ptr, ec] = std::from_chars(inicio, fin, valor);
  if (inicio == fin || ec != std::errc{} || ptr != fin ||
      valor > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return valor;
}

// Throws std::runtime_error saying what in the file cannot be read.
std::optional<MapaDispositivos> importar(const std::string& texto) {
  const auto documento = parse_json(texto);
  if (!documento.IsObject()) {
    throw std::runtime_error("no es un objeto JSON");
  }
  MapaDispositivos mapa;
  const auto dispositivos = documento.FindMember("dispositivos");
  // A document without this member is no error: the map stays empty and the result is the same as
  // for an empty object.
  if (dispositivos != documento.MemberEnd()) {
    if (!dispositivos->value.IsObject()) {
      throw std::runtime_error("\"dispositivos\" no es un objeto");
    }
    for (const auto& miembro : dispositivos->value.GetObject()) {
      const std::string nombre(miembro.name.GetString(), miembro.name.GetStringLength());
      const auto clave = clave_entera(miembro.name);
      if (!clave) {
        throw std::runtime_error("la clave \"" + nombre + "\" no es un identificador");
      }
      std::shared_ptr<Dispositivo> dispositivo;
      // The device's name is put in front of the fault, so the final message leads from the file
      // to the device to the cause.
      try {
        dispositivo = std::make_shared<Dispositivo>(dispositivo_from_dict(miembro.value));
      } catch (const std::exception& e) {
        throw std::runtime_error("dispositivo \"" + nombre + "\": " + e.what());
      }
      // Keyed under one logger and recorded as another, its samples would
      // join the second one's at the next snapshot.
      const std::uint64_t propio = dispositivo->get_mac().to_long();
      if (propio != *clave) {
        throw std::runtime_error("la clave " + texto_clave(*clave) +
                                 " no coincide con el identificador de su configuracion, " + texto_clave(propio));
      }
      // Both recalculations come before the move below, after which this pointer must not be used.
      dispositivo->datos_tree.interpolar_timestamps_por_bloques();
      dispositivo->restaurar_ultima_lectura();
      mapa.asignar(*clave, std::move(dispositivo));
    }
  }
  if (mapa.empty()) {
    return std::nullopt;
  }
  return mapa;
}

}  // namespace

ImportacionJson importar_mapa_json(const std::filesystem::path& ruta) {
  std::error_code ec;
  // Only a definite absence returns an empty result. When the check itself fails, `ec` is set and
  // control goes on to the read, so that the trouble is reported instead of passing for a missing
  // file.
  if (!std::filesystem::exists(ruta, ec) && !ec) {
    return {};
  }
  try {
    // Absent was told apart above: nothing here is a file that could not be
    // opened, and a read that fails throws into the catch below.
    const auto texto = leer_fichero(ruta);
    if (!texto) {
      throw std::runtime_error("no se pudo abrir");
    }
    return {importar(*texto), std::nullopt};
  } catch (const std::exception& e) {
    return {std::nullopt, "No se pudo importar el mapa " + path_text(ruta) + ": " + e.what()};
  }
}

}  // namespace tarnel
