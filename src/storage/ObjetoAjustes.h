#pragma once
// The JSON object of a settings file ("mqtt.json", "correo.json") as every one
// of them is read and replaced. Reading keeps to the settings files' size and
// depth limits, skips a byte-order mark (Notepad saves UTF-8 with one) and
// takes each member as the type its setting needs; a refusal is a
// std::runtime_error "{titulo} no válidos en {fichero}: {motivo}", which the
// dialogs show as it stands.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace tarnel {

[[noreturn]] void rechazar_ajustes(std::string_view titulo, const std::filesystem::path& ruta,
                                   const std::string& motivo);

class ObjetoAjustes {
 public:
  // `titulo` names the settings in refusals ("Ajustes MQTT"). Nothing when
  // the file is absent; refused when it is too large, too deep, unreadable
  // (a folder by its name) or no JSON object.
  static std::optional<ObjetoAjustes> leer(const std::filesystem::path& ruta, std::string titulo);

  // Replaces the file with `json` and a newline through a temporary file
  // beside it, making its folder when missing. Throws std::runtime_error; the
  // old file then stays as it was.
  static void escribir(const std::filesystem::path& ruta, std::string_view json);

  // The object's keys that are not among `conocidas`, in the file's order.
  std::vector<std::string> claves_desconocidas(std::span<const std::string_view> conocidas) const;

  // The value of `clave`, nullptr when the file has none.
  const rapidjson::Value* valor(const char* clave) const;
  // Each sets `destino` from a key the file has, leaves it alone otherwise,
  // and refuses a value of another type.
  void texto(const char* clave, std::string& destino) const;
  void booleano(const char* clave, bool& destino) const;

  [[noreturn]] void rechazar(const std::string& motivo) const;

 private:
  ObjetoAjustes(std::filesystem::path ruta, std::string titulo);

  std::filesystem::path ruta_;
  std::string titulo_;
  rapidjson::Document raiz_;
};

}  // namespace tarnel
