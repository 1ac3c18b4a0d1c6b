/*
 * Appends entries to a hash-chained table and reads them back, in order or by action. New entries
 * go through anotar_en, which takes the newest row's id and hash and builds the next one on them;
 * anotar gives it a transaction of its own, while fijar_motivo_obligatorio runs it inside the one
 * where it read the old value. The public reads open a read-only connection and treat a database
 * without the table as an empty trail. Connections are not shared between calls, so the object
 * holds just the path, the author and the clock.
 */
#include "audit/RegistroAuditoria.h"

#include <SQLiteCpp/Statement.h>
#include <rapidjson/document.h>
#include <SQLiteCpp/Transaction.h>

#include "audit/esquema_auditoria.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "audit/DetalleAuditoria.h"
#include "storage/conexion_bd.h"

namespace tarnel {

// A null clock is replaced by the system one here, so ahora() can use reloj_ unchecked.
RegistroAuditoria::RegistroAuditoria(std::filesystem::path ruta_bd, AutorAuditoria autor,
                                     std::shared_ptr<Clock> reloj)
    : ruta_(std::move(ruta_bd)), autor_(std::move(autor)), reloj_(reloj ? std::move(reloj) : system_clock()) {}

std::int64_t RegistroAuditoria::ahora() const { return reloj_->wall_seconds(); }

void RegistroAuditoria::crear_tablas() const {
  SQLite::Database bd = abrir_conexion(ruta_);
  // An exception before the commit makes the transaction's destructor roll back, so a half-made
  // set of tables is not left behind.
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  crear_tablas_auditoria(bd);
  transaccion.commit();
}

EntradaAuditoria RegistroAuditoria::anotar(std::string_view accion, const std::optional<Mac>& dispositivo,
                                           std::string detalle, std::string motivo) const {
  SQLite::Database bd = abrir_conexion(ruta_);
  // IMMEDIATE takes the write lock before anotar_en reads the last row. With a deferred start, two
  // writers could both read id 7 and both try to insert 8 on the same previous hash.
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  EntradaAuditoria e = anotar_en(bd, accion, dispositivo, std::move(detalle), std::move(motivo));
  transaccion.commit();
  return e;
}

// Does not commit. The caller's transaction must already hold the write lock, since the row read
// here has to be still the newest when the insert runs.
EntradaAuditoria RegistroAuditoria::anotar_en(SQLite::Database& bd, std::string_view accion,
                                              const std::optional<Mac>& dispositivo, std::string detalle,
                                              std::string motivo) const {
  EntradaAuditoria e;
  {
    SQLite::Statement ultima(bd, "SELECT id, hash FROM auditoria ORDER BY id DESC LIMIT 1");
    if (ultima.executeStep()) {
      e.id = ultima.getColumn(0).getInt64() + 1;
      // A damaged last hash would stop every later entry: the chain goes on
      // from zeros, and the check reports the break there.
      e.anterior = resumen_desde_hex(ultima.getColumn(1).getString()).value_or(RESUMEN_CERO);
    } else {
      e.id = 1;
    }
  }
  e.utc = ahora();
  // Derived from e.utc, not from a second clock reading, so the two times in an entry cannot
  // disagree.
  e.hora_local = timestamp_to_string(e.utc);
  e.usuario = autor_.usuario;
  e.nombre_completo = autor_.nombre_completo;
  e.equipo = autor_.equipo;
  e.accion = std::string(accion);
  if (dispositivo) {
    e.dispositivo = dispositivo->to_decimal_string();
  }
  // An empty detail is stored as an empty JSON object, which keeps the column parseable.
  e.detalle = detalle.empty() ? std::string("{}") : std::move(detalle);
  e.motivo = std::move(motivo);
  // Hashes the finished entry: a field changed after this line would no longer be the one the hash
  // was taken from.
  e.hash = huella_entrada(e);
  SQLite::Statement s(bd, "INSERT INTO auditoria (id, utc, hora_local, usuario, nombre_completo, equipo, accion, "
                          "dispositivo, detalle, motivo, anterior, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, e.id);
  s.bind(2, e.utc);
  s.bind(3, e.hora_local);
  s.bind(4, e.usuario);
  s.bind(5, e.nombre_completo);
  s.bind(6, e.equipo);
  s.bind(7, e.accion);
  if (e.dispositivo) {
    s.bind(8, *e.dispositivo);
  } else {
    // Binds NULL. An entry without a device therefore never matches the device filter in leer().
    s.bind(8);
  }
  s.bind(9, e.detalle);
  s.bind(10, e.motivo);
  s.bind(11, a_hex(e.anterior));
  s.bind(12, a_hex(e.hash));
  s.exec();
  return e;
}

std::vector<EntradaAuditoria> RegistroAuditoria::leer(const FiltroAuditoria& filtro) const {
  SQLite::Database bd = abrir_solo_lectura(ruta_);
  if (!bd.tableExists("auditoria")) {
    return {};
  }
  // The always-true condition lets each optional filter be added with AND, whichever ones are set.
  std::string sql = std::string("SELECT ") + COLUMNAS_ENTRADA + " FROM auditoria WHERE 1 = 1";
  if (filtro.dispositivo) {
    sql += " AND dispositivo = :dispositivo";
  }
  if (filtro.desde) {
    sql += " AND utc >= :desde";
  }
  if (filtro.hasta) {
    sql += " AND utc < :hasta";
  }
  sql += " ORDER BY id";
  SQLite::Statement s(bd, sql);
  // Repeats the tests made while building the text, because binding a parameter name that the
  // statement lacks throws.
  if (filtro.dispositivo) {
    s.bind(":dispositivo", *filtro.dispositivo);
  }
  if (filtro.desde) {
    s.bind(":desde", *filtro.desde);
  }
  if (filtro.hasta) {
    s.bind(":hasta", *filtro.hasta);
  }
  std::vector<EntradaAuditoria> out;
  while (s.executeStep()) {
    out.push_back(leer_entrada(s));
  }
  return out;
}

namespace {

// Runs a query for at most one entry. `accion` must be given exactly when `sql` has a placeholder.
std::optional<EntradaAuditoria> una(const std::filesystem::path& ruta, const std::string& sql,
                                    std::optional<std::string_view> accion) {
  SQLite::Database bd = abrir_solo_lectura(ruta);
  if (!bd.tableExists("auditoria")) {
    return std::nullopt;
  }
  SQLite::Statement s(bd, sql);
  if (accion) {
    s.bind(1, std::string(*accion));
  }
  if (!s.executeStep()) {
    return std::nullopt;
  }
  return leer_entrada(s);
}

}  // namespace

std::optional<EntradaAuditoria> RegistroAuditoria::ultima() const {
  return una(ruta_, std::string("SELECT ") + COLUMNAS_ENTRADA + " FROM auditoria ORDER BY id DESC LIMIT 1",
             std::nullopt);
}

std::optional<EntradaAuditoria> RegistroAuditoria::ultima(std::string_view accion) const {
  return una(ruta_,
             std::string("SELECT ") + COLUMNAS_ENTRADA + " FROM auditoria WHERE accion = ? ORDER BY id DESC LIMIT 1",
             accion);
}

namespace {

// The setting lives in the trail itself: the newest "motivo_obligatorio"
// entry says what it is (off without one).
bool obligatorio_en(const std::optional<EntradaAuditoria>& entrada) {
  if (!entrada) {
    return false;
  }
  rapidjson::Document doc;
  // For example, {"despues":{"motivo_obligatorio":true}} gives true; bad JSON, a missing member or
  // a value that is not a boolean reads as off.
  doc.Parse(entrada->detalle.c_str(), entrada->detalle.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    return false;
  }
  const auto despues = doc.FindMember("despues");
  if (despues == doc.MemberEnd() || !despues->value.IsObject()) {
    return false;
  }
  const auto valor = despues->value.FindMember("motivo_obligatorio");
  return valor != despues->value.MemberEnd() && valor->value.IsBool() && valor->value.GetBool();
}

}  // namespace

bool RegistroAuditoria::motivo_obligatorio() const { return obligatorio_en(ultima(accion_auditoria::MOTIVO_OBLIGATORIO)); }

void RegistroAuditoria::fijar_motivo_obligatorio(bool obligatorio, std::string motivo) const {
  SQLite::Database bd = abrir_conexion(ruta_);
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  // Queried on this connection rather than through ultima(accion), which would open another one
  // outside the transaction and its lock.
  std::optional<EntradaAuditoria> ultima;
  {
    SQLite::Statement s(bd, std::string("SELECT ") + COLUMNAS_ENTRADA +
                                " FROM auditoria WHERE accion = ? ORDER BY id DESC LIMIT 1");
    s.bind(1, std::string(accion_auditoria::MOTIVO_OBLIGATORIO));
    if (s.executeStep()) {
      ultima = leer_entrada(s);
    }
  }
  const bool antes = obligatorio_en(ultima);
  if (antes == obligatorio) {
    // No entry for a change that changes nothing, such as turning it off in a trail that never set
    // it. Leaving without a commit rolls back, and nothing had been written.
    return;
  }
  anotar_en(bd, accion_auditoria::MOTIVO_OBLIGATORIO, std::nullopt,
            DetalleAuditoria().cambio("motivo_obligatorio", antes, obligatorio).json(), std::move(motivo));
  transaccion.commit();
}

}  // namespace tarnel
