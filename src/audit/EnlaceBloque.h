#pragma once
// One row of `cadena_bloques`: a link of a device's chain over the samples a
// store operation wrote. Links are only ever appended. A later link whose
// range overlaps an earlier one of the same device contains it whole and
// replaces it; a link with the range -1..-1 says that every sample the device
// had is gone and replaces everything before it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "audit/Sha256.h"

namespace tarnel {

struct EnlaceBloque {
  std::int64_t id = 0;
  std::uint64_t mac = 0;
  std::int64_t desde = -1;
  std::int64_t hasta = -1;
  std::int64_t muestras = 0;
  bool derivadas = true;
  std::int64_t guardado = 0;  // Unix seconds
  Resumen anterior{};
  Resumen hash{};
  std::vector<std::uint8_t> huellas;
  std::optional<std::string> nota;

  bool es_borrado() const { return desde < 0; }
  bool contiene(std::int64_t posicion) const { return !es_borrado() && posicion >= desde && posicion <= hasta; }
  bool se_solapa(std::int64_t a, std::int64_t b) const { return !es_borrado() && hasta >= a && desde <= b; }
};

// Columns in the order every read of the table selects them.
inline constexpr const char* COLUMNAS_ENLACE =
    "id, mac, desde, hasta, muestras, derivadas, guardado, anterior, hash, huellas, nota";

// The link at the statement's current row, selected with COLUMNAS_ENLACE.
// Throws std::runtime_error for a row whose hashes are not 64 hexadecimal digits.
EnlaceBloque leer_enlace(const SQLite::Statement& fila);

// Appends the link (its id filled in from the table).
void insertar_enlace(SQLite::Database& bd, EnlaceBloque& enlace);

}  // namespace tarnel
