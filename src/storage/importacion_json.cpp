#include "storage/importacion_json.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "storage/json_text.h"
#include "storage/record_dictionaries.h"

namespace tarnel {

namespace {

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

std::optional<MapaDispositivos> importar(const std::filesystem::path& ruta) {
  std::ifstream fichero(ruta, std::ios::binary);
  if (!fichero) {
    return std::nullopt;
  }
  const std::string texto{std::istreambuf_iterator<char>(fichero), std::istreambuf_iterator<char>()};
  if (fichero.bad()) {
    return std::nullopt;
  }
  const auto documento = parse_json(texto);
  if (!documento.IsObject()) {
    return std::nullopt;
  }
  MapaDispositivos mapa;
  const auto dispositivos = documento.FindMember("dispositivos");
  if (dispositivos != documento.MemberEnd()) {
    if (!dispositivos->value.IsObject()) {
      return std::nullopt;
    }
    for (const auto& miembro : dispositivos->value.GetObject()) {
      const auto clave = clave_entera(miembro.name);
      if (!clave) {
        return std::nullopt;
      }
      auto dispositivo = std::make_shared<Dispositivo>(dispositivo_from_dict(miembro.value));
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

std::optional<MapaDispositivos> importar_mapa_json(const std::filesystem::path& ruta) {
  try {
    return importar(ruta);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tarnel
