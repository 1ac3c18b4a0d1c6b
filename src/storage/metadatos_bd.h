#pragma once
// Keys and values of the `metadatos` table.

#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

namespace tarnel {

std::optional<std::string> leer_metadato(SQLite::Database& bd, const char* clave);
// Inserts the key or replaces its value.
void escribir_metadato(SQLite::Database& bd, const char* clave, const std::string& valor);
void borrar_metadato(SQLite::Database& bd, const char* clave);

}  // namespace tarnel
