#pragma once
// What the chain's writer and its check share: stored samples read back as
// the chain covers them, the hash of a link over given samples, and which
// links of a device are still in force.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "audit/EnlaceBloque.h"
#include "audit/HuellaBloque.h"
#include "audit/MuestraRecibida.h"
#include "foundations/Mac.h"

namespace tarnel {

Mac mac_de_clave(std::uint64_t clave);

// Columns in the order muestra_de_fila reads them, from `primera` on.
inline constexpr const char* COLUMNAS_MUESTRA =
    "posicion, temperatura_raw, temperatura, humedad_raw, humedad, timestamp_raw, timestamp_real, marca_periodo";
MuestraRecibida muestra_de_fila(const SQLite::Statement& fila, int primera = 0);

// The device's stored samples between the two positions, ascending.
std::vector<MuestraRecibida> leer_muestras(SQLite::Database& bd, std::uint64_t mac, std::int64_t desde,
                                           std::int64_t hasta);

// A link of `mac` after `anterior` over `muestras` (ascending, inside the range).
HuellaBloque::Resultado huella_de(const Resumen& anterior, std::uint64_t mac, std::int64_t desde, std::int64_t hasta,
                                  std::span<const MuestraRecibida> muestras);

// The links of one device that are in force after all of `enlaces` (in id
// order): a reset link clears them, any other link replaces those it overlaps.
struct EnlacesVigentes {
  std::vector<EnlaceBloque> vigentes;  // ascending range
  // The first pair where a later link overlaps an earlier one without
  // containing it, which the program never writes.
  std::optional<std::pair<EnlaceBloque, EnlaceBloque>> solape_parcial;
};
EnlacesVigentes enlaces_vigentes(const std::vector<EnlaceBloque>& enlaces);

// At most this many samples per link the program writes over samples it did
// not receive in one block (an older record, a rewritten device), so that a
// later correction rewrites a short link only.
inline constexpr std::size_t MUESTRAS_POR_ENLACE = 4096;

}  // namespace tarnel
