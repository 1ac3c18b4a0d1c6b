/*
 * Turns the subscriber file into a vector of chat ids and back. Reading is all or nothing: the
 * first unusable element discards the ids gathered so far, and the reason travels beside an empty
 * list, so that a caller can tell a damaged file from an absent one. Writing builds the text first
 * and then hands it to escribir_fichero.
 */
#include "notify/ListaRegistrados.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <ios>
#include <optional>
#include <utility>

#include "foundations/lectura_fichero.h"
#include "notify/ficheros.h"

namespace tarnel {

namespace {

// An element as an integer, as int() would read it; nothing for other kinds.
std::optional<std::int64_t> como_entero(const rapidjson::Value& v) {
  if (v.IsInt64()) {
    return v.GetInt64();
  }
  if (v.IsNumber()) {
    // Fractions are cut toward zero: 1.9 gives 1 and -1.9 gives -1. The bounds lie just inside the
    // int64 range, as casting a double beyond it is undefined.
    const double d = std::trunc(v.GetDouble());
    if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace

ListaRegistrados::Lectura ListaRegistrados::leer_comprobando(const std::filesystem::path& ruta) {
  std::optional<std::string> texto;
  try {
    texto = leer_json_ajustes(ruta);
  } catch (const FicheroRechazado& e) {
    return {{}, e.what()};
  } catch (const std::ios_base::failure&) {
    return {{}, "no se puede leer"};
  }
  if (!texto) {
    return {};
  }
  const std::string& json = *texto;
  rapidjson::Document doc;
  // The iterative parser does not recurse, so deep nesting cannot use up the thread's stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsArray()) {
    return {{}, "no es una lista JSON"};
  }
  std::vector<std::int64_t> chats;
  for (const auto& elemento : doc.GetArray()) {
    const auto chat = como_entero(elemento);
    if (!chat) {
      return {{}, "tiene un elemento que no es un número"};
    }
    chats.push_back(*chat);
  }
  return {std::move(chats), std::nullopt};
}

// The reason is dropped here; code that writes the list back needs leer_comprobando.
std::vector<std::int64_t> ListaRegistrados::leer(const std::filesystem::path& ruta) {
  return leer_comprobando(ruta).chats;
}

std::string ListaRegistrados::a_json(const std::vector<std::int64_t>& chats) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartArray();
  for (const auto chat : chats) {
    writer.Int64(chat);
  }
  writer.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

void ListaRegistrados::escribir(const std::filesystem::path& ruta, const std::vector<std::int64_t>& chats) {
  escribir_fichero(ruta, a_json(chats));
}

}  // namespace tarnel
