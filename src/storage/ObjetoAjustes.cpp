/*
 * Reads a settings file into a parsed JSON object that carries its path and title, and replaces
 * such a file on disk. Reading starts at leer, which builds the object before touching the file so
 * that even a failed read is refused with that path and title. The typed getters then look members
 * up through valor and send a wrong type to rechazar, which always throws. Writing is static and
 * shares no state with a loaded object.
 */
#include "storage/ObjetoAjustes.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <stdexcept>
#include <utility>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "storage/json_text.h"

namespace tarnel {

void rechazar_ajustes(std::string_view titulo, const std::filesystem::path& ruta, const std::string& motivo) {
  throw std::runtime_error(std::string(titulo) + " no válidos en " + path_text(ruta) + ": " + motivo);
}

ObjetoAjustes::ObjetoAjustes(std::filesystem::path ruta, std::string titulo)
    : ruta_(std::move(ruta)), titulo_(std::move(titulo)) {}

std::optional<ObjetoAjustes> ObjetoAjustes::leer(const std::filesystem::path& ruta, std::string titulo) {
  ObjetoAjustes objeto(ruta, std::move(titulo));
  std::optional<std::string> texto;
  try {
    texto = leer_json_ajustes(ruta);
  } catch (const FicheroRechazado& e) {
    objeto.rechazar(e.what());
  } catch (const std::ios_base::failure&) {
    // It opened but cannot be read (a folder by that name, on Linux): it holds
    // no object, said in the settings' words rather than the C++ library's.
    objeto.rechazar("no es un objeto JSON");
  }
  // Both handlers above end in a throw, so an empty optional here means only that the reader
  // returned no text.
  if (!texto) {
    return std::nullopt;
  }
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  std::string_view json = *texto;
  if (json.starts_with(BOM)) {
    json.remove_prefix(BOM.size());
  }
  // The iterative flag keeps nesting off the call stack. This parse copies strings into the
  // document, so the result outlives `texto`.
  objeto.raiz_.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (objeto.raiz_.HasParseError() || !objeto.raiz_.IsObject()) {
    objeto.rechazar("no es un objeto JSON");
  }
  return objeto;
}

void ObjetoAjustes::escribir(const std::filesystem::path& ruta, std::string_view json) {
  if (ruta.has_parent_path()) {
    std::filesystem::create_directories(ruta.parent_path());
  }
  FicheroTemporal temporal(ruta);
  {
    std::ofstream salida(temporal.ruta(), std::ios::binary | std::ios::trunc);
    salida << json << '\n';
    // Flushing brings out a buffered write error, such as a full disk, before the temporary file
    // is confirmed. The enclosing block closes the stream first, since Windows may refuse to
    // rename an open file.
    if (!salida.flush()) {
      throw std::runtime_error("No se pudo escribir " + path_text(ruta));
    }
  }
  temporal.confirmar();
}

std::vector<std::string> ObjetoAjustes::claves_desconocidas(std::span<const std::string_view> conocidas) const {
  std::vector<std::string> desconocidas;
  for (auto it = raiz_.MemberBegin(); it != raiz_.MemberEnd(); ++it) {
    const std::string_view clave(it->name.GetString(), it->name.GetStringLength());
    if (std::find(conocidas.begin(), conocidas.end(), clave) == conocidas.end()) {
      desconocidas.emplace_back(clave);
    }
  }
  return desconocidas;
}

const rapidjson::Value* ObjetoAjustes::valor(const char* clave) const { return miembro_json(raiz_, clave); }

void ObjetoAjustes::texto(const char* clave, std::string& destino) const {
  if (const rapidjson::Value* v = valor(clave)) {
    if (!v->IsString()) {
      rechazar(std::string("\"") + clave + "\" debe ser un texto");
    }
    destino.assign(v->GetString(), v->GetStringLength());
  }
}

void ObjetoAjustes::booleano(const char* clave, bool& destino) const {
  if (const rapidjson::Value* v = valor(clave)) {
    if (!v->IsBool()) {
      rechazar(std::string("\"") + clave + "\" debe ser true o false");
    }
    destino = v->GetBool();
  }
}

void ObjetoAjustes::rechazar(const std::string& motivo) const { rechazar_ajustes(titulo_, ruta_, motivo); }

}  // namespace tarnel
