#include "notify/ficheros.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "foundations/folders.h"
#include "notify/secure_random.h"

namespace tarnel {

namespace {

std::filesystem::path ruta_temporal(const std::filesystem::path& ruta) {
  std::array<std::uint8_t, 8> azar{};
  secure_random_bytes(azar);
  std::string sufijo = ".";
  constexpr const char* HEX = "0123456789abcdef";
  for (const auto b : azar) {
    sufijo += HEX[b >> 4];
    sufijo += HEX[b & 0x0F];
  }
  auto nombre = ruta.filename();
  nombre += sufijo + ".tmp";
  return ruta.parent_path() / nombre;
}

}  // namespace

std::optional<std::string> leer_fichero(const std::filesystem::path& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string contenido((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return contenido;
}

void escribir_fichero(const std::filesystem::path& ruta, std::string_view contenido) {
  const auto temporal = ruta_temporal(ruta);
  const auto fallo = [&](const std::string& detalle) {
    std::error_code ignorado;
    std::filesystem::remove(temporal, ignorado);
    return std::runtime_error("No se pudo escribir \"" + path_text(ruta) + "\": " + detalle);
  };
  {
    std::ofstream out(temporal, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw fallo("no se pudo crear el fichero");
    }
    out.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    out.flush();
    if (!out) {
      throw fallo("error de escritura");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporal, ruta, ec);
  if (ec) {
    throw fallo(ec.message());
  }
}

}  // namespace tarnel
