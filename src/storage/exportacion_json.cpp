#include "storage/exportacion_json.h"

#include <string>

#include "foundations/FicheroTemporal.h"
#include "storage/ArchivoSalidaJson.h"
#include "storage/EscritorJsonIndentado.h"
#include "storage/record_sax.h"

namespace tarnel {

namespace {

constexpr char ORIGEN[] = "exportacion_desarrollo_desde_sqlite";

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
  FicheroTemporal temporal(carpeta.empty() ? std::filesystem::path(".") / destino.filename() : destino,
                           "mapa_python_");
  escribir(temporal.ruta(), mapa);
  temporal.confirmar();
}

}  // namespace tarnel
