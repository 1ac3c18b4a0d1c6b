/*
 * Builds, stores and clears a stamp that is kept as four text rows of `metadatos`. One path takes
 * size and modification time from a file on disk, the other parses them back from the rows, and
 * both give the same type, so the results can be compared directly. The order text is derived
 * separately, by hashing the keys of a device map.
 */
#include "storage/SelloExportacion.h"

#include <charconv>
#include <system_error>

#include "storage/metadatos_bd.h"

namespace tarnel {

namespace {

constexpr const char* CLAVE_GENERACION = "exportacion_generacion";
constexpr const char* CLAVE_ORDEN = "exportacion_orden";
constexpr const char* CLAVE_BYTES = "exportacion_bytes";
constexpr const char* CLAVE_MODIFICADO = "exportacion_modificado";

// Accepts only text that is a number from its first character to its last: "42" gives 42, while
// "", "42x", " 42" and a value too large for `Entero` give nothing.
template <typename Entero>
std::optional<Entero> entero(const std::optional<std::string>& texto) {
  if (!texto) {
    return std::nullopt;
  }
  Entero valor{};
  const char* fin = texto->data() + texto->size();
  const auto [ptr, ec] = std::from_chars(texto->data(), fin, valor);
  if (texto->empty() || ec != std::errc{} || ptr != fin) {
    return std::nullopt;
  }
  return valor;
}

}  // namespace

std::optional<SelloExportacion> SelloExportacion::del_fichero(const std::filesystem::path& ruta,
                                                              std::int64_t generacion, std::string orden) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(ruta, ec);
  if (ec) {
    return std::nullopt;
  }
  const auto modificado = std::filesystem::last_write_time(ruta, ec);
  if (ec) {
    return std::nullopt;
  }
  return SelloExportacion{generacion, std::move(orden), bytes,
                          static_cast<std::int64_t>(modificado.time_since_epoch().count())};
}

std::optional<SelloExportacion> SelloExportacion::leer(SQLite::Database& bd) {
  const auto generacion = entero<std::int64_t>(leer_metadato(bd, CLAVE_GENERACION));
  auto orden = leer_metadato(bd, CLAVE_ORDEN);
  const auto bytes = entero<std::uintmax_t>(leer_metadato(bd, CLAVE_BYTES));
  const auto modificado = entero<std::int64_t>(leer_metadato(bd, CLAVE_MODIFICADO));
  // One missing or malformed row voids the whole stamp, so a partial set is never returned with
  // default values in the gaps.
  if (!generacion || !orden || !bytes || !modificado) {
    return std::nullopt;
  }
  return SelloExportacion{*generacion, std::move(*orden), *bytes, *modificado};
}

// No transaction is opened here, so the four rows land together only inside one that the caller
// holds.
void SelloExportacion::escribir(SQLite::Database& bd) const {
  escribir_metadato(bd, CLAVE_GENERACION, std::to_string(generacion));
  escribir_metadato(bd, CLAVE_ORDEN, orden);
  escribir_metadato(bd, CLAVE_BYTES, std::to_string(bytes));
  escribir_metadato(bd, CLAVE_MODIFICADO, std::to_string(modificado));
}

void SelloExportacion::borrar(SQLite::Database& bd) {
  for (const char* clave : {CLAVE_GENERACION, CLAVE_ORDEN, CLAVE_BYTES, CLAVE_MODIFICADO}) {
    borrar_metadato(bd, clave);
  }
}

// Each byte is folded into the running hash, so the result depends on the order of the keys as
// well as on their values. An empty map gives "0:14695981039346656037".
std::string huella_orden(const MapaDispositivos& mapa) {
  // FNV-1a over the keys: tens of devices, a short text either way.
  std::uint64_t h = 14695981039346656037ULL;
  for (const auto& entrada : mapa.entradas()) {
    // Shifting takes the lowest byte first on any machine, so the text does not depend on its byte
    // order.
    for (int i = 0; i < 8; ++i) {
      h ^= (entrada.clave >> (8 * i)) & 0xFF;
      h *= 1099511628211ULL;
    }
  }
  return std::to_string(mapa.size()) + ":" + std::to_string(h);
}

}  // namespace tarnel
