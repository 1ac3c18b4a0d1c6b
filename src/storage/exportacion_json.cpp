/*
 * Writes the device map as one indented JSON object and puts it in place of the destination. The
 * text goes through an indenting writer into a temporary file, which is confirmed as the last
 * step. Metadata go out token by token and samples as ready-made text, through the same writer, so
 * its nesting depth sets the indentation of both.
 */
#include "storage/exportacion_json.h"

#include <string>

#include "foundations/FicheroTemporal.h"
#include "foundations/constants.h"
#include "storage/ArchivoSalidaJson.h"
#include "storage/EscritorJsonIndentado.h"
#include "storage/par_muestra_indentado.h"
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
  std::string par;
  for (const auto& entrada : mapa.entradas()) {
    const std::string clave = std::to_string(entrada.clave);
    w.Key(clave.data(), static_cast<rapidjson::SizeType>(clave.size()), true);
    // record_sax::dispositivo, with each sample pair written whole.
    const Dispositivo& d = *entrada.dispositivo;
    w.StartObject();
    record_sax::miembros_metadatos(w, d);
    record_sax::clave(w, "datos_tree");
    w.StartArray();
    d.datos_tree.tree().for_each([&w, &par](std::int64_t posicion, const DatoT& muestra) {
      escribir_par_indentado(w, par, posicion, muestra);
      return true;
    });
    w.EndArray(static_cast<rapidjson::SizeType>(d.datos_tree.size()));
    // One more than the metadata keys, for "datos_tree".
    w.EndObject(record_sax::kClavesMetadatos + 1);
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
  // A bare name such as "mapa.json" becomes "./mapa.json", so the temporary file gets a path with
  // a folder.
  FicheroTemporal temporal(carpeta.empty() ? std::filesystem::path(".") / destino.filename() : destino,
                           std::string(PREFIJO_TEMPORAL_MAPA));
  escribir(temporal.ruta(), mapa);
  // An exception from escribir skips this step, so the destination is replaced only by a file
  // written to its end.
  temporal.confirmar();
}

}  // namespace tarnel
