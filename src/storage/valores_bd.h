#pragma once
// Values the store's tables keep in a form of their own: a logger's
// identifier as its integer key (Mac::to_long), an absent integer as NULL.

#include <cstdint>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "foundations/Mac.h"

namespace tarnel {

// The key of `mac` in a `mac INTEGER` column.
std::int64_t clave_bd(const Mac& mac);
// Binds `valor`, or NULL when it is absent.
void bind_opcional(SQLite::Statement& s, int indice, const std::optional<std::int64_t>& valor);
// The integer of column `indice` of the current row; absent for NULL.
std::optional<std::int64_t> columna_opcional(const SQLite::Statement& s, int indice);

}  // namespace tarnel
