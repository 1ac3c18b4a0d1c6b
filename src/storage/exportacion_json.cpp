#include "storage/exportacion_json.h"

#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "storage/ArchivoSalidaJson.h"
#include "storage/EscritorJsonIndentado.h"
#include "storage/record_sax.h"

namespace tarnel {

namespace {

constexpr char ORIGEN[] = "exportacion_desarrollo_desde_sqlite";

// "mapa_python_" + 16 random hexadecimal digits + ".tmp", not yet present.
std::filesystem::path temporal_nuevo(const std::filesystem::path& carpeta) {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device azar;
  std::mt19937_64 generador((static_cast<std::uint64_t>(azar()) << 32) ^ azar());
  for (;;) {
    std::uint64_t valor = generador();
    std::string unico(16, '0');
    for (char& c : unico) {
      c = hex[valor & 0xF];
      valor >>= 4;
    }
    auto ruta = carpeta / ("mapa_python_" + unico + ".tmp");
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec)) {
      return ruta;
    }
  }
}

void escribir(const std::filesystem::path& ruta, const MapaDispositivos& mapa) {
  ArchivoSalidaJson archivo(ruta);
  EscritorJsonIndentado<ArchivoSalidaJson> w(archivo);
  w.StartObject();
  record_sax::clave(w, "version");
  w.Int(2);
  record_sax::clave(w, "origen");
  w.String(ORIGEN, sizeof ORIGEN - 1);
  record_sax::clave(w, "dispositivos");
  w.StartObject();
  for (const auto& entrada : mapa.entradas()) {
    const std::string clave = std::to_string(entrada.clave);
    w.Key(clave.data(), static_cast<rapidjson::SizeType>(clave.size()), true);
    record_sax::dispositivo(w, *entrada.dispositivo);
  }
  w.EndObject();
  w.EndObject();
  archivo.cerrar();
}

}  // namespace

void exportar_mapa_json(const std::filesystem::path& destino, const MapaDispositivos& mapa) {
  const auto carpeta = destino.parent_path();
  if (!carpeta.empty()) {
    std::filesystem::create_directories(carpeta);
  }
  const auto temporal = temporal_nuevo(carpeta.empty() ? std::filesystem::path(".") : carpeta);
  try {
    escribir(temporal, mapa);
    std::filesystem::rename(temporal, destino);
  } catch (...) {
    std::error_code ignorado;
    std::filesystem::remove(temporal, ignorado);
    throw;
  }
  std::error_code ignorado;
  std::filesystem::remove(temporal, ignorado);
}

}  // namespace tarnel
