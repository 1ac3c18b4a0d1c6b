/*
 * Reads and writes the alarm tables through SQLite, turning rows into structs and back. Writes go
 * through en_transaccion, while reads open a plain connection and cope with tables or columns that
 * an older database lacks. Excursions and diagnostic runs follow the same path: an id of 0 means a
 * row not stored yet, and the writers fill in the new id in the caller's own span. The live state
 * is kept twice, as JSON and as plain columns, and reading falls back on the columns. crear_tablas
 * has to run before the first write.
 */
#include "alarms/AlmacenAlarmas.h"

#include <SQLiteCpp/Statement.h>

#include <array>
#include <stdexcept>
#include <utility>

#include "alarms/estado_alarmas_json.h"
#include "storage/columnas_bd.h"
#include "storage/conexion_bd.h"
#include "storage/transaccion_bd.h"
#include "storage/valores_bd.h"

namespace tarnel {

namespace {

// IF NOT EXISTS leaves an existing table exactly as it is, so a column added here reaches older
// databases only through a matching anadir_columna call in crear_tablas. A null `fin` marks an
// excursion still open. The CHECK on `tipo` makes SQLite refuse any other kind.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS excursiones (
  id INTEGER PRIMARY KEY,
  mac INTEGER NOT NULL,
  tipo TEXT NOT NULL CHECK (tipo IN ('alta', 'baja')),
  inicio INTEGER NOT NULL,
  fin INTEGER,
  extremo_raw INTEGER NOT NULL,
  aviso TEXT NOT NULL,
  umbral_raw INTEGER
);
CREATE INDEX IF NOT EXISTS idx_excursiones_mac ON excursiones(mac, inicio);
CREATE TABLE IF NOT EXISTS errores_sensor (
  id INTEGER PRIMARY KEY,
  mac INTEGER NOT NULL,
  inicio INTEGER NOT NULL,
  fin INTEGER,
  codigo INTEGER NOT NULL,
  muestras INTEGER NOT NULL,
  aviso TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_errores_sensor_mac ON errores_sensor(mac, inicio);
CREATE TABLE IF NOT EXISTS ajustes_alarma (
  mac INTEGER PRIMARY KEY,
  retardo_min INTEGER NOT NULL,
  repetir_min INTEGER NOT NULL,
  histeresis_c REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS estado_alarmas (
  mac INTEGER PRIMARY KEY,
  vivo_tipo TEXT,
  vivo_inicio INTEGER,
  vivo_extremo_raw INTEGER,
  primer_aviso INTEGER,
  ultimo_aviso INTEGER,
  cubierto_desde INTEGER,
  cubierto_hasta INTEGER,
  aviso_bateria INTEGER,
  datos_json TEXT
);
)sql";

// These texts are stored in the rows, so renaming one makes rows already written read back as
// `anterior`. A new enum value needs its entry here and a larger array size, or it is stored as
// "anterior".
constexpr std::array<std::pair<AvisoExcursion, std::string_view>, 7> NOMBRES_AVISO = {{
    {AvisoExcursion::pendiente, "pendiente"},
    {AvisoExcursion::en_vivo, "en_vivo"},
    {AvisoExcursion::historial, "historial"},
    {AvisoExcursion::resumida, "resumida"},
    {AvisoExcursion::corta, "corta"},
    {AvisoExcursion::anterior, "anterior"},
    {AvisoExcursion::historial_abierta, "historial_abierta"},
}};

// The match is exact, including case.
AvisoExcursion aviso_desde_nombre(std::string_view nombre) {
  for (const auto& [aviso, texto] : NOMBRES_AVISO) {
    if (texto == nombre) {
      return aviso;
    }
  }
  // A row written by a later version: treat it as reported, never send it again.
  return AvisoExcursion::anterior;
}

// Deletes the rows of `mac` in `tabla` (excursiones, errores_sensor) but
// those of `filas` that have an id: rows kept keep it (an alarm sent may
// name it), the others are written again.
template <typename Fila>
void borrar_salvo(SQLite::Database& bd, const std::string& tabla, const Mac& mac, std::span<Fila> filas) {
  // Rows with id 0 are not in the table yet and are left out of the list: ids 4, 0 and 9 give
  // "4,9".
  std::string conservadas;
  for (const Fila& f : filas) {
    if (f.id != 0) {
      conservadas += (conservadas.empty() ? "" : ",") + std::to_string(f.id);
    }
  }
  // With nothing to keep, the NOT IN clause is dropped and all the device's rows go. The ids are
  // integers turned into text and the table name comes from literals in this file, so both can be
  // joined into the SQL; only the device key is bound.
  SQLite::Statement borrar(bd, "DELETE FROM " + tabla + " WHERE mac = ?" +
                                   (conservadas.empty() ? std::string() : " AND id NOT IN (" + conservadas + ")"));
  borrar.bind(1, clave_bd(mac));
  borrar.exec();
}

// Marks the rows `ids` of `tabla` as told by `aviso`.
void marcar_en(const std::filesystem::path& ruta, const std::string& tabla, std::span<const std::int64_t> ids,
               AvisoExcursion aviso) {
  // Returns before a connection is opened or a transaction started.
  if (ids.empty()) {
    return;
  }
  en_transaccion(ruta, [&](SQLite::Database& bd) {
    // Rows are found by id alone, without the device; an id that no longer exists changes nothing.
    SQLite::Statement s(bd, "UPDATE " + tabla + " SET aviso = ? WHERE id = ?");
    for (const std::int64_t id : ids) {
      s.bind(1, std::string(nombre_aviso_excursion(aviso)));
      s.bind(2, id);
      s.exec();
      // A statement that has run must be reset before it takes new values and runs again.
      s.reset();
    }
  });
}

// Shared by both `excursiones` overloads: without `aviso` every report state is returned, with it
// only the rows stored under that name.
std::vector<ExcursionGuardada> leer_excursiones(const std::filesystem::path& ruta, const Mac& mac,
                                                std::optional<AvisoExcursion> aviso) {
  SQLite::Database bd = abrir_conexion(ruta);
  if (!bd.tableExists("excursiones")) {
    return {};
  }
  // An older table may lack the column. Selecting a literal NULL in its place keeps the result at
  // seven columns, so the indexes below hold either way and the threshold reads as absent.
  const bool con_umbral = tiene_columna(bd, "excursiones", "umbral_raw");
  const std::string columnas = std::string("SELECT id, tipo, inicio, fin, extremo_raw, aviso, ") +
                               (con_umbral ? "umbral_raw" : "NULL") + " FROM excursiones WHERE mac = ?";
  // The second placeholder exists only when a filter is given, so its bind below depends on the
  // same condition. The id settles the order of excursions with an equal start.
  SQLite::Statement s(bd, columnas + (aviso ? " AND aviso = ?" : "") + " ORDER BY inicio, id");
  s.bind(1, clave_bd(mac));
  if (aviso) {
    s.bind(2, std::string(nombre_aviso_excursion(*aviso)));
  }
  std::vector<ExcursionGuardada> filas;
  while (s.executeStep()) {
    const auto tipo = tipo_excursion_desde_nombre(s.getColumn(1).getString());
    // A row whose kind is not recognised is left out of the result rather than given a guessed
    // kind.
    if (!tipo) {
      continue;
    }
    ExcursionGuardada f;
    f.id = s.getColumn(0).getInt64();
    // Filled by position: start, end, extreme and threshold come from columns 2, 3, 4 and 6,
    // because column 5 holds the report state.
    f.excursion = {*tipo, s.getColumn(2).getInt64(), columna_opcional(s, 3), s.getColumn(4).getInt64(),
                   columna_opcional(s, 6)};
    f.aviso = aviso_desde_nombre(s.getColumn(5).getString());
    filas.push_back(f);
  }
  return filas;
}

// Runs inside the caller's transaction, on its connection. Both statements are prepared once and
// serve all rows.
void escribir_excursiones(SQLite::Database& bd, const Mac& mac, std::span<ExcursionGuardada> filas) {
  SQLite::Statement insertar(
      bd, "INSERT INTO excursiones (mac, tipo, inicio, fin, extremo_raw, aviso, umbral_raw) VALUES (?, ?, ?, ?, ?, ?, ?)");
  SQLite::Statement actualizar(bd,
                               "UPDATE excursiones SET tipo = ?, inicio = ?, fin = ?, extremo_raw = ?, aviso = ?, "
                               "umbral_raw = ? WHERE id = ? AND mac = ?");
  for (ExcursionGuardada& f : filas) {
    const Excursion& e = f.excursion;
    // The two statements share the six middle values but place the key differently, and the
    // counter `i` absorbs this. An insert binds the device at 1 and the values at 2 to 7; an
    // update binds the values at 1 to 6, then the id at 7 and the device at 8.
    SQLite::Statement& s = f.id == 0 ? insertar : actualizar;
    int i = 1;
    if (f.id == 0) {
      s.bind(i++, clave_bd(mac));
    }
    s.bind(i++, std::string(nombre_tipo_excursion(e.tipo)));
    s.bind(i++, e.inicio);
    bind_opcional(s, i++, e.fin);
    s.bind(i++, e.extremo);
    s.bind(i++, std::string(nombre_aviso_excursion(f.aviso)));
    bind_opcional(s, i++, e.umbral);
    if (f.id != 0) {
      // The update asks for the device as well as the id, so an id belonging to another device
      // changes no row.
      s.bind(i++, f.id);
      s.bind(i++, clave_bd(mac));
    }
    s.exec();
    if (f.id == 0) {
      // The last row id belongs to the connection and changes with its next insert, so it is read
      // straight after this one. With it filled in, saving the same span again updates the row
      // instead of duplicating it.
      f.id = bd.getLastInsertRowid();
    }
    s.reset();
    // Clearing the values keeps those of one row from carrying over into the next.
    s.clearBindings();
  }
}

}  // namespace

// The inverse of aviso_desde_nombre, with the same fallback. The view points at a string literal,
// so it stays valid for the whole run.
std::string_view nombre_aviso_excursion(AvisoExcursion aviso) {
  for (const auto& [valor, texto] : NOMBRES_AVISO) {
    if (valor == aviso) {
      return texto;
    }
  }
  return "anterior";
}

void AlmacenAlarmas::crear_tablas() const {
  en_transaccion(_ruta, [](SQLite::Database& bd) {
    // The tables come first, since a column can only be added to a table that exists.
    bd.exec(ESQUEMA);
    // Tables from before a column was added.
    anadir_columna(bd, "excursiones", "umbral_raw INTEGER");
    anadir_columna(bd, "estado_alarmas", "datos_json TEXT");
    // SQLite accepts a new NOT NULL column only with a non-null default. Rows already stored get
    // 0, which means they never escalate.
    anadir_columna(bd, "ajustes_alarma", "escalar_min INTEGER NOT NULL DEFAULT 0");
  });
}

AjustesAlarma AlmacenAlarmas::ajustes(const Mac& mac) const {
  SQLite::Database bd = abrir_conexion(_ruta);
  // A database from before the alarm settings (read by the exporter, which creates nothing) has none stored.
  if (!bd.tableExists("ajustes_alarma")) {
    return {};
  }
  // Without the column a literal 0 is selected, so older settings read as never escalating and the
  // result still has four columns.
  const bool con_escalado = tiene_columna(bd, "ajustes_alarma", "escalar_min");
  SQLite::Statement s(bd, std::string("SELECT retardo_min, repetir_min, histeresis_c, ") +
                              (con_escalado ? "escalar_min" : "0") + " FROM ajustes_alarma WHERE mac = ?");
  s.bind(1, clave_bd(mac));
  if (!s.executeStep()) {
    return {};
  }
  // Aggregate initialisation goes by position, so the SELECT order must match the member order in
  // AjustesAlarma. The three minute values are all ints, so swapping two would still compile. One
  // value out of range discards the whole row: a delay of 2000 minutes also loses a valid
  // hysteresis.
  const AjustesAlarma leidos{s.getColumn(0).getInt(), s.getColumn(1).getInt(), s.getColumn(2).getDouble(),
                             s.getColumn(3).getInt()};
  // A row edited by hand beyond the ranges counts as absent rather than as an alarm that never comes.
  return leidos.es_valido() ? leidos : AjustesAlarma{};
}

void AlmacenAlarmas::guardar_ajustes(const Mac& mac, const AjustesAlarma& ajustes) const {
  // Checked before the transaction opens. It is the same test `ajustes` applies on reading, so
  // whatever is stored here will be accepted there.
  if (!ajustes.es_valido()) {
    throw std::invalid_argument("Ajustes de alarma fuera de rango");
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // The upsert relies on `mac` being the primary key: the first save inserts, later ones
    // overwrite all four settings of the same row. `excluded` names the values that the insert
    // tried to write.
    SQLite::Statement s(bd,
                        "INSERT INTO ajustes_alarma (mac, retardo_min, repetir_min, histeresis_c, escalar_min) "
                        "VALUES (?, ?, ?, ?, ?) "
                        "ON CONFLICT(mac) DO UPDATE SET retardo_min = excluded.retardo_min, "
                        "repetir_min = excluded.repetir_min, histeresis_c = excluded.histeresis_c, "
                        "escalar_min = excluded.escalar_min");
    s.bind(1, clave_bd(mac));
    s.bind(2, ajustes.retardo_min);
    s.bind(3, ajustes.repetir_min);
    s.bind(4, ajustes.histeresis_c);
    s.bind(5, ajustes.escalar_min);
    s.exec();
  });
}

// Prefers the JSON text, which holds the whole state, and rebuilds a reduced state from the
// columns only when that text is null or cannot be parsed.
EstadoAlarmas AlmacenAlarmas::estado(const Mac& mac) const {
  SQLite::Database bd = abrir_conexion(_ruta);
  const bool con_json = tiene_columna(bd, "estado_alarmas", "datos_json");
  SQLite::Statement s(bd, std::string("SELECT vivo_tipo, vivo_inicio, vivo_extremo_raw, primer_aviso, ultimo_aviso, "
                                      "cubierto_desde, cubierto_hasta, aviso_bateria, ") +
                              (con_json ? "datos_json" : "NULL") + " FROM estado_alarmas WHERE mac = ?");
  s.bind(1, clave_bd(mac));
  EstadoAlarmas e;
  if (!s.executeStep()) {
    // A device without a row has a fresh state, with nothing live or sent.
    return e;
  }
  if (!s.getColumn(8).isNull()) {
    try {
      return estado_alarmas_desde_json(s.getColumn(8).getString());
    } catch (const std::exception&) {
      // A damaged text: the columns below still say the essentials.
    }
  }
  // A row written before the whole state was kept: what its columns hold.
  // An empty name (the column null) is no kind.
  const auto tipo = tipo_excursion_desde_nombre(s.getColumn(0).isNull() ? std::string() : s.getColumn(0).getString());
  const auto inicio = columna_opcional(s, 1);
  const auto extremo = columna_opcional(s, 2);
  // Kind, start and extreme are needed together. If one is missing, no live excursion is restored
  // and its alarm times are ignored too.
  if (tipo && inicio && extremo) {
    e.en_vivo = Excursion{*tipo, *inicio, std::nullopt, *extremo};
    e.primer_aviso = columna_opcional(s, 3);
    // The columns describe a single side, that of the live excursion; the other side keeps its
    // defaults.
    LadoAlarmas& l = e.lado(*tipo);
    l.ultimo_aviso = columna_opcional(s, 4);
    l.vivo_desde = columna_opcional(s, 5);
    l.vivo_hasta = columna_opcional(s, 6);
    l.vivo_aviso = e.primer_aviso;
  }
  // Read whether or not an excursion is live, since the battery warning does not depend on one.
  e.aviso_bateria = columna_opcional(s, 7);
  return e;
}

// REPLACE deletes the old row and inserts a new one, so a column left out of the list would lose
// its stored value. A new column has to be added to the list, the placeholders and the binds
// together.
void AlmacenAlarmas::guardar_estado(const Mac& mac, const EstadoAlarmas& estado) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // The live excursion also in its own columns, which other readers use.
    SQLite::Statement s(bd,
                        "INSERT OR REPLACE INTO estado_alarmas (mac, vivo_tipo, vivo_inicio, vivo_extremo_raw, "
                        "primer_aviso, ultimo_aviso, cubierto_desde, cubierto_hasta, aviso_bateria, datos_json) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, clave_bd(mac));
    // These stay empty when nothing is live and are then written as null.
    std::optional<std::int64_t> ultimo;
    std::optional<std::int64_t> desde;
    std::optional<std::int64_t> hasta;
    if (estado.en_vivo) {
      s.bind(2, std::string(nombre_tipo_excursion(estado.en_vivo->tipo)));
      s.bind(3, estado.en_vivo->inicio);
      s.bind(4, estado.en_vivo->extremo);
      const LadoAlarmas& l = estado.lado(estado.en_vivo->tipo);
      ultimo = l.ultimo_aviso;
      desde = l.vivo_desde;
      hasta = l.vivo_hasta;
    } else {
      // A bind without a value writes null. The null kind tells column readers that no excursion
      // is live.
      s.bind(2);
      s.bind(3);
      s.bind(4);
    }
    bind_opcional(s, 5, estado.primer_aviso);
    bind_opcional(s, 6, ultimo);
    bind_opcional(s, 7, desde);
    bind_opcional(s, 8, hasta);
    bind_opcional(s, 9, estado.aviso_bateria);
    // Text and columns come from the same `estado` in one statement, so they cannot describe
    // different moments.
    s.bind(10, estado_alarmas_a_json(estado));
    s.exec();
  });
}

// Fills the map in two passes, live state first and record second, so the order of the passes
// decides which excursion wins. With a live one from 250 and open record rows from 100 and 300,
// the device ends up with the one from 300.
std::map<std::uint64_t, Excursion> AlmacenAlarmas::excursiones_abiertas() const {
  std::map<std::uint64_t, Excursion> abiertas;
  SQLite::Database bd = abrir_conexion(_ruta);
  // Serves both queries, which must therefore return device, kind, start and extreme in this
  // order.
  const auto leer = [&abiertas](SQLite::Statement& s) {
    while (s.executeStep()) {
      const auto tipo = s.getColumn(1).isNull() ? std::nullopt : tipo_excursion_desde_nombre(s.getColumn(1).getString());
      if (!tipo) {
        continue;
      }
      // Rows come oldest first: a later one of the same device takes its place.
      abiertas.insert_or_assign(static_cast<std::uint64_t>(s.getColumn(0).getInt64()),
                                Excursion{*tipo, s.getColumn(2).getInt64(), std::nullopt, s.getColumn(3).getInt64()});
    }
  };
  if (bd.tableExists("estado_alarmas")) {
    SQLite::Statement vivo(bd,
                           "SELECT mac, vivo_tipo, vivo_inicio, vivo_extremo_raw FROM estado_alarmas "
                           "WHERE vivo_tipo IS NOT NULL AND vivo_inicio IS NOT NULL AND vivo_extremo_raw IS NOT NULL");
    leer(vivo);
  }
  if (bd.tableExists("excursiones")) {
    // After the live ones: the record's own overrides them.
    SQLite::Statement registro(bd,
                               "SELECT mac, tipo, inicio, extremo_raw FROM excursiones WHERE fin IS NULL "
                               "ORDER BY mac, inicio, id");
    leer(registro);
  }
  return abiertas;
}

std::vector<ExcursionGuardada> AlmacenAlarmas::excursiones(const Mac& mac) const {
  return leer_excursiones(_ruta, mac, std::nullopt);
}

std::vector<ExcursionGuardada> AlmacenAlarmas::excursiones(const Mac& mac, AvisoExcursion aviso) const {
  return leer_excursiones(_ruta, mac, aviso);
}

// Adds to the record: stored rows not in `filas` stay untouched, so an empty span has nothing to
// do.
void AlmacenAlarmas::guardar_excursiones(const Mac& mac, std::span<ExcursionGuardada> filas) const {
  if (filas.empty()) {
    return;
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) { escribir_excursiones(bd, mac, filas); });
}

// An empty span is not skipped here: it clears all the device's excursions. Deleting and writing
// share one transaction, so no other connection sees the record half replaced.
void AlmacenAlarmas::reemplazar_excursiones(const Mac& mac, std::span<ExcursionGuardada> filas) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    borrar_salvo(bd, "excursiones", mac, filas);
    escribir_excursiones(bd, mac, filas);
  });
}

void AlmacenAlarmas::marcar(std::span<const std::int64_t> ids, AvisoExcursion aviso) const {
  marcar_en(_ruta, "excursiones", ids, aviso);
}

void AlmacenAlarmas::olvidar(const Mac& mac) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // A table name cannot be bound as a parameter, so it is joined in from this fixed list.
    // `ajustes_alarma` is deliberately absent from it. All three deletes share one transaction, so
    // the live state never outlasts its excursions.
    for (const char* tabla : {"excursiones", "errores_sensor", "estado_alarmas"}) {
      SQLite::Statement s(bd, std::string("DELETE FROM ") + tabla + " WHERE mac = ?");
      s.bind(1, clave_bd(mac));
      s.exec();
    }
  });
}

// Unlike leer_excursiones this has no filter by report state and skips no row.
std::vector<RachaGuardada> AlmacenAlarmas::rachas(const Mac& mac) const {
  SQLite::Database bd = abrir_conexion(_ruta);
  if (!bd.tableExists("errores_sensor")) {
    return {};
  }
  SQLite::Statement s(bd,
                      "SELECT id, inicio, fin, codigo, muestras, aviso FROM errores_sensor WHERE mac = ? "
                      "ORDER BY inicio, id");
  s.bind(1, clave_bd(mac));
  std::vector<RachaGuardada> filas;
  while (s.executeStep()) {
    RachaGuardada f;
    f.id = s.getColumn(0).getInt64();
    // By position: start, optional end, code and number of samples; the report state in column 5
    // is read apart.
    f.racha = {s.getColumn(1).getInt64(), columna_opcional(s, 2), s.getColumn(3).getInt64(), s.getColumn(4).getInt64()};
    f.aviso = aviso_desde_nombre(s.getColumn(5).getString());
    filas.push_back(f);
  }
  return filas;
}

namespace {

// Works as escribir_excursiones does, with five shared values: an insert binds the device at 1 and
// the values at 2 to 6, an update the values at 1 to 5, the id at 6 and the device at 7.
void escribir_rachas(SQLite::Database& bd, const Mac& mac, std::span<RachaGuardada> filas) {
  SQLite::Statement insertar(
      bd, "INSERT INTO errores_sensor (mac, inicio, fin, codigo, muestras, aviso) VALUES (?, ?, ?, ?, ?, ?)");
  SQLite::Statement actualizar(
      bd, "UPDATE errores_sensor SET inicio = ?, fin = ?, codigo = ?, muestras = ?, aviso = ? WHERE id = ? AND mac = ?");
  for (RachaGuardada& f : filas) {
    SQLite::Statement& s = f.id == 0 ? insertar : actualizar;
    int i = 1;
    if (f.id == 0) {
      s.bind(i++, clave_bd(mac));
    }
    s.bind(i++, f.racha.inicio);
    bind_opcional(s, i++, f.racha.fin);
    s.bind(i++, f.racha.codigo);
    s.bind(i++, f.racha.muestras);
    s.bind(i++, std::string(nombre_aviso_excursion(f.aviso)));
    if (f.id != 0) {
      s.bind(i++, f.id);
      s.bind(i++, clave_bd(mac));
    }
    s.exec();
    if (f.id == 0) {
      // Written into the caller's row, so a later marcar_rachas can name it.
      f.id = bd.getLastInsertRowid();
    }
    s.reset();
    s.clearBindings();
  }
}

}  // namespace

void AlmacenAlarmas::guardar_rachas(const Mac& mac, std::span<RachaGuardada> filas) const {
  if (filas.empty()) {
    return;
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) { escribir_rachas(bd, mac, filas); });
}

// As with excursions, runs missing from `filas` are deleted and an empty span removes them all.
void AlmacenAlarmas::reemplazar_rachas(const Mac& mac, std::span<RachaGuardada> filas) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    borrar_salvo(bd, "errores_sensor", mac, filas);
    escribir_rachas(bd, mac, filas);
  });
}

// The ids are those of `errores_sensor`. Both tables number their rows separately, so an
// excursion's id passed here would mark an unrelated run.
void AlmacenAlarmas::marcar_rachas(std::span<const std::int64_t> ids, AvisoExcursion aviso) const {
  marcar_en(_ruta, "errores_sensor", ids, aviso);
}

}  // namespace tarnel
