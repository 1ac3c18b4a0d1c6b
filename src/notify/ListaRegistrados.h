#pragma once
// The subscriber file "listaRegistrados_python.json": a JSON array of chat ids
// (negative for group chats), written with two-space indentation.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

class ListaRegistrados {
 public:
  struct Lectura {
    std::vector<std::int64_t> chats;
    // Why a file that is there could not be read (bad JSON, an element that is
    // not a number, too large or too deep, not readable); the list is then empty.
    std::optional<std::string> fallo;
  };
  // An absent file is an empty list, without a fault.
  static Lectura leer_comprobando(const std::filesystem::path& ruta);
  // Absent file, bad JSON or an element that is not a number: an empty list.
  static std::vector<std::int64_t> leer(const std::filesystem::path& ruta);
  // Replaces the file; throws std::runtime_error.
  static void escribir(const std::filesystem::path& ruta, const std::vector<std::int64_t>& chats);
  // The file's text for `chats`.
  static std::string a_json(const std::vector<std::int64_t>& chats);
};

}  // namespace tarnel
