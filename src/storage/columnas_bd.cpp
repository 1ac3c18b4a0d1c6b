/*
 * Adds a column to a SQLite table only when the table lacks it, so repeating the call is harmless.
 */
#include "storage/columnas_bd.h"

#include <SQLiteCpp/Statement.h>

namespace tarnel {

bool tiene_columna(SQLite::Database& bd, std::string_view tabla, std::string_view columna) {
  SQLite::Statement s(bd, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
  s.bind(1, std::string(tabla));
  s.bind(2, std::string(columna));
  return s.executeStep() && s.getColumn(0).getInt() > 0;
}

void anadir_columna(SQLite::Database& bd, const std::string& tabla, const std::string& definicion) {
  // The name is the text before the first space: "nota TEXT" checks "nota"; without a space, the
  // whole definition.
  if (!tiene_columna(bd, tabla, definicion.substr(0, definicion.find(' ')))) {
    bd.exec("ALTER TABLE " + tabla + " ADD COLUMN " + definicion);
  }
}

}  // namespace tarnel
