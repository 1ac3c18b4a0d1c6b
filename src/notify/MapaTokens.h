#pragma once
// The provisioning files "mapaTokens.txt": which bot a logger brings with it.
// One entry per line: logger identifier (decimal text), bot name, token;
// further fields are ignored, shorter or unreadable lines skipped.

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "notify/Token.h"

namespace tarnel {

class MapaTokens {
 public:
  using Mapa = std::unordered_map<std::uint64_t, Token>;

  // Reads the files present, in order; a later entry for an identifier
  // replaces an earlier one. Absent or unreadable files add nothing.
  static Mapa leer(const std::vector<std::filesystem::path>& ficheros);
  // Adds the entries of one file's text to `mapa`.
  static void leer_texto(std::string_view texto, Mapa& mapa);
};

}  // namespace tarnel
