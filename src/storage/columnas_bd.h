#pragma once
// Tables that later versions gave more columns: what a reader asks before it
// names one, and how a writer adds it to a table an earlier version made.

#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace tarnel {

bool tiene_columna(SQLite::Database& bd, std::string_view tabla, std::string_view columna);
// `definicion` ("nombre TIPO …") added to `tabla` when it lacks that column.
void anadir_columna(SQLite::Database& bd, const std::string& tabla, const std::string& definicion);

}  // namespace tarnel
