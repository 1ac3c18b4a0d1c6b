/*
 * Keeps a history of each device's limits and alarm settings in SQLite and reads it back as
 * stretches of time. `registrar` adds a row only when the rules differ from the latest one;
 * `tramos` loads a device's rows in time order, and the other two queries are answered from its
 * result. The writers open a connection with an immediate transaction and create the table on the
 * way, while the reads open the database read-only and so have to cope with a table or column that
 * is not there.
 */
#include "alarms/HistorialUmbrales.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/columnas_bd.h"
#include "storage/conexion_bd.h"
#include "storage/valores_bd.h"

namespace tarnel {

namespace {

// No reference to the device row: the close-time snapshot rewrites those,
// and the history of a device deleted and paired again goes on.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS historial_umbrales (
  id INTEGER PRIMARY KEY,
  mac INTEGER NOT NULL,
  desde INTEGER NOT NULL,
  umbral_alta_raw INTEGER NOT NULL,
  umbral_baja_raw INTEGER NOT NULL,
  retardo_min INTEGER NOT NULL,
  repetir_min INTEGER NOT NULL,
  histeresis_c REAL NOT NULL,
  escalar_min INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_historial_umbrales_mac ON historial_umbrales(mac, desde);
)sql";

void crear(SQLite::Database& bd) {
  bd.exec(ESQUEMA);
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table without `escalar_min`
  // gets the column here.
  anadir_columna(bd, "historial_umbrales", "escalar_min INTEGER NOT NULL DEFAULT 0");
}

}  // namespace

void HistorialUmbrales::crear_tabla() const {
  SQLite::Database bd = abrir_conexion(_ruta);
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  crear(bd);
  transaccion.commit();
}

bool HistorialUmbrales::registrar(const Mac& mac, const UmbralesVigentes& vigentes) const {
  SQLite::Database bd = abrir_conexion(_ruta);
  // Immediate takes the write lock before the latest row is read, so no other writer can add one
  // between the comparison and the insert.
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  crear(bd);
  {
    // The inner block finalizes this query before the insert runs. Rows with the same `desde` are
    // told apart by `id`, the newest first.
    SQLite::Statement ultima(bd,
                             "SELECT umbral_alta_raw, umbral_baja_raw, retardo_min, repetir_min, histeresis_c, "
                             "escalar_min FROM historial_umbrales WHERE mac = ? ORDER BY desde DESC, id DESC LIMIT 1");
    ultima.bind(1, clave_bd(mac));
    if (ultima.executeStep()) {
      const UmbralesVigentes previa{0, ultima.getColumn(0).getInt64(), ultima.getColumn(1).getInt64(),
                                    {ultima.getColumn(2).getInt(), ultima.getColumn(3).getInt(),
                                     ultima.getColumn(4).getDouble(), ultima.getColumn(5).getInt()}};
      if (previa.mismas_reglas(vigentes)) {
        // Leaving without a commit rolls the transaction back; no row was inserted.
        return false;
      }
    }
  }
  SQLite::Statement s(bd,
                      "INSERT INTO historial_umbrales (mac, desde, umbral_alta_raw, umbral_baja_raw, retardo_min, "
                      "repetir_min, histeresis_c, escalar_min) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, clave_bd(mac));
  s.bind(2, vigentes.desde);
  s.bind(3, vigentes.alta);
  s.bind(4, vigentes.baja);
  s.bind(5, vigentes.ajustes.retardo_min);
  s.bind(6, vigentes.ajustes.repetir_min);
  s.bind(7, vigentes.ajustes.histeresis_c);
  s.bind(8, vigentes.ajustes.escalar_min);
  s.exec();
  transaccion.commit();
  return true;
}

TramosUmbrales HistorialUmbrales::tramos(const Mac& mac) const {
  SQLite::Database bd = abrir_solo_lectura(_ruta);
  if (!bd.tableExists("historial_umbrales")) {
    return {};
  }
  // The exporter reads a table of an earlier version as it is.
  const bool con_escalado = tiene_columna(bd, "historial_umbrales", "escalar_min");
  // A literal 0 takes the place of the missing column, which keeps the column numbers below the
  // same either way.
  SQLite::Statement s(bd, std::string("SELECT desde, umbral_alta_raw, umbral_baja_raw, retardo_min, repetir_min, "
                                      "histeresis_c, ") +
                              (con_escalado ? "escalar_min" : "0") +
                              " FROM historial_umbrales WHERE mac = ? ORDER BY desde, id");
  s.bind(1, clave_bd(mac));
  std::vector<UmbralesVigentes> filas;
  while (s.executeStep()) {
    UmbralesVigentes u{s.getColumn(0).getInt64(), s.getColumn(1).getInt64(), s.getColumn(2).getInt64(),
                       {s.getColumn(3).getInt(), s.getColumn(4).getInt(), s.getColumn(5).getDouble(),
                        s.getColumn(6).getInt()}};
    // A row edited by hand beyond the ranges counts as the defaults, as the settings table does.
    if (!u.ajustes.es_valido()) {
      // Only the settings are replaced; the row keeps its time and its limits.
      u.ajustes = {};
    }
    filas.push_back(u);
  }
  return TramosUmbrales(std::move(filas));
}

std::optional<UmbralesVigentes> HistorialUmbrales::vigentes_en(const Mac& mac, std::int64_t t) const {
  const TramosUmbrales todos = tramos(mac);
  // Without this check `en` would be asked about an empty history.
  if (todos.empty()) {
    return std::nullopt;
  }
  return todos.en(t);
}

std::vector<UmbralesVigentes> HistorialUmbrales::cambios_entre(const Mac& mac, std::int64_t desde,
                                                               std::int64_t hasta) const {
  return tramos(mac).entre(desde, hasta);
}

}  // namespace tarnel
