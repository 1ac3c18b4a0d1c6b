/*
 * Keeps each report's JSON, compressed, in SQLite and ties it to the audit trail through SHA-256
 * digests. Generating inserts a content row and an audit entry that cites its id; signing adds an
 * audit entry that points at the same content. Finding a file goes the other way: its digest leads
 * to the audit entry that recorded it, and the id and content digest read there are what the
 * stored JSON is fetched and checked with. Storing a report needs crear_tablas to have run on that
 * database.
 */
#include "informe/RegistroInformes.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <zlib.h>

#include <stdexcept>

#include "audit/DetalleAuditoria.h"
#include "audit/esquema_auditoria.h"
#include "audit/resumen_hex.h"
#include "foundations/byte_helpers.h"
#include "foundations/folders.h"
#include "storage/conexion_bd.h"
#include "storage/json_text.h"

namespace tarnel {

namespace {

// `largo` is the JSON's size before compression: the zlib stream does not carry it, and
// descomprimir needs it to size its buffer. The triggers make SQLite abort an UPDATE or DELETE of
// a row, so an id cited by the trail keeps pointing at the same content. IF NOT EXISTS lets the
// script run again before each generation.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS informes (
  id INTEGER PRIMARY KEY,
  dispositivo TEXT NOT NULL,
  desde TEXT NOT NULL,
  hasta TEXT NOT NULL,
  generado INTEGER NOT NULL,
  largo INTEGER NOT NULL,
  contenido BLOB NOT NULL,
  resumen TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS informes_sin_cambios BEFORE UPDATE ON informes
BEGIN
  SELECT RAISE(ABORT, 'Los informes guardados no admiten cambios');
END;
CREATE TRIGGER IF NOT EXISTS informes_sin_borrados BEFORE DELETE ON informes
BEGIN
  SELECT RAISE(ABORT, 'Los informes guardados no admiten borrados');
END;
)sql";

std::vector<unsigned char> comprimir(const std::string& texto) {
  // The worst-case size for this input, so that the buffer cannot be too small. compress2 then
  // overwrites `largo` with the bytes it really wrote.
  uLongf largo = compressBound(static_cast<uLong>(texto.size()));
  std::vector<unsigned char> out(largo);
  if (compress2(out.data(), &largo, reinterpret_cast<const Bytef*>(texto.data()), static_cast<uLong>(texto.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("No se pudo comprimir el contenido del informe");
  }
  // Drops the unused tail; otherwise the stored blob would end in padding zeros.
  out.resize(largo);
  return out;
}

std::string descomprimir(const void* datos, int tamano, std::int64_t largo) {
  // The length comes from the database and is checked before the buffer is allocated, so a damaged
  // row cannot ask for more than 1 GiB (1 << 30 bytes).
  if (largo < 0 || largo > (1LL << 30)) {
    throw std::runtime_error("El contenido guardado del informe está dañado");
  }
  std::string out(static_cast<std::size_t>(largo), '\0');
  uLongf salida = static_cast<uLongf>(largo);
  // uncompress sets `salida` to the bytes produced. A stream longer than `largo` fails for lack of
  // room, while a shorter one returns Z_OK: with `largo` 500 and 480 bytes produced, only the
  // comparison of sizes rejects it.
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &salida, static_cast<const Bytef*>(datos),
                 static_cast<uLong>(tamano)) != Z_OK ||
      salida != static_cast<uLongf>(largo)) {
    throw std::runtime_error("El contenido guardado del informe está dañado");
  }
  return out;
}

// Writes the signatures in the order given, which buscar keeps when it reads them back, so the
// last element stays the newest signature. No signatures give "[]".
std::string firmas_json(const std::vector<FirmaInforme>& firmas) {
  std::string out = "[";
  for (std::size_t i = 0; i < firmas.size(); ++i) {
    const FirmaInforme& f = firmas[i];
    out += (i == 0 ? "" : ",") + DetalleAuditoria()
                                     .con("nombre", f.nombre)
                                     .con("hora", f.hora)
                                     .con("significado", f.significado)
                                     .con("motivo", f.motivo)
                                     .json();
  }
  return out + "]";
}

// Nothing when the key is missing or holds another type. `o` must be a JSON object, as FindMember
// requires. The length is passed so that a text with a NUL inside is not cut short.
std::optional<std::string> texto_de(const rapidjson::Value& o, const char* clave) {
  const auto it = o.FindMember(clave);
  if (it == o.MemberEnd() || !it->value.IsString()) {
    return std::nullopt;
  }
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Like texto_de, for integers: a number written with decimals, such as 5.0, or one outside 64 bits
// gives nothing.
std::optional<std::int64_t> entero_de(const rapidjson::Value& o, const char* clave) {
  const auto it = o.FindMember(clave);
  if (it == o.MemberEnd() || !it->value.IsInt64()) {
    return std::nullopt;
  }
  return it->value.GetInt64();
}

}  // namespace

RegistroInformes::RegistroInformes(std::shared_ptr<const RegistroAuditoria> registro)
    : registro_(std::move(registro)) {}

void RegistroInformes::crear_tablas() const {
  SQLite::Database bd = abrir_conexion(registro_->ruta_bd());
  // IMMEDIATE takes the write lock at the start instead of at the first write. If something throws
  // before commit, the destructor rolls everything back.
  SQLite::Transaction t(bd, SQLite::TransactionBehavior::IMMEDIATE);
  crear_tablas_auditoria(bd);
  bd.exec(ESQUEMA);
  t.commit();
}

std::int64_t RegistroInformes::anotar_generacion(const Mac& mac, const ContenidoInforme& contenido,
                                                 const std::string& json, const std::filesystem::path& ruta,
                                                 const Resumen& sha256_fichero, int paginas) const {
  // The digest is of the plain JSON, not of the compressed bytes, because contenido() compares it
  // after decompressing.
  const Resumen resumen = sha256(as_bytes(json));
  const auto comprimido = comprimir(json);
  SQLite::Database bd = abrir_conexion(registro_->ruta_bd());
  SQLite::Transaction t(bd, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement s(bd, "INSERT INTO informes (dispositivo, desde, hasta, generado, largo, contenido, resumen) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, contenido.identificador);
  s.bind(2, contenido.desde);
  s.bind(3, contenido.hasta);
  s.bind(4, contenido.generado);
  s.bind(5, static_cast<std::int64_t>(json.size()));
  s.bind(6, comprimido.data(), static_cast<int>(comprimido.size()));
  s.bind(7, a_hex(resumen));
  s.exec();
  // Read before the audit entry is added: that entry goes in on the same connection, and its
  // insert would replace the last row id.
  const std::int64_t id = bd.getLastInsertRowid();
  // Shares the open transaction, so content and entry are stored together or not at all. The empty
  // "firmas" array is needed: buscar skips an entry without one.
  registro_->anotar_en(bd, accion_auditoria::INFORME, mac,
                       DetalleAuditoria()
                           .con("formato", "pdf")
                           .con("ruta", path_text(ruta))
                           .con("sha256", a_hex(sha256_fichero))
                           .con("informe", id)
                           .con("contenido", a_hex(resumen))
                           .con("desde", contenido.desde)
                           .con("hasta", contenido.hasta)
                           .con("paginas", paginas)
                           .con("firmas", ValorDetalle::json("[]"))
                           .json());
  t.commit();
  return id;
}

void RegistroInformes::anotar_firma(const std::optional<Mac>& mac, const VersionInforme& origen, const Resumen& sha256_origen,
                                    const std::vector<FirmaInforme>& firmas, const std::filesystem::path& ruta,
                                    const Resumen& sha256_fichero, int paginas, const std::string& motivo) const {
  // `firmas` must not be empty, and its last element must be the signature being noted; the
  // earlier ones are those the signed file already carried.
  const FirmaInforme& nueva = firmas.back();
  SQLite::Database bd = abrir_conexion(registro_->ruta_bd());
  SQLite::Transaction t(bd, SQLite::TransactionBehavior::IMMEDIATE);
  registro_->anotar_en(bd, accion_auditoria::FIRMA_INFORME, mac,
                       DetalleAuditoria()
                           .con("formato", "pdf")
                           .con("ruta", path_text(ruta))
                           .con("sha256", a_hex(sha256_fichero))
                           .con("origen", a_hex(sha256_origen))
                           .con("informe", origen.informe)
                           .con("contenido", a_hex(origen.contenido))
                           .con("firmante", nueva.nombre)
                           .con("significado", nueva.significado)
                           .con("paginas", paginas)
                           .con("firmas", ValorDetalle::json(firmas_json(firmas)))
                           .json(),
                       motivo);
  t.commit();
}

// Returns the first usable entry by id, generation or signature, whose detail has this digest.
// Without a database or an audit table the answer is nothing, not an error.
std::optional<VersionInforme> RegistroInformes::buscar(const Resumen& sha256_fichero) const {
  if (!std::filesystem::exists(registro_->ruta_bd())) {
    return std::nullopt;
  }
  SQLite::Database bd = abrir_solo_lectura(registro_->ruta_bd());
  if (!bd.tableExists("auditoria")) {
    return std::nullopt;
  }
  // A detail that is not JSON (a damaged row) is no report's.
  SQLite::Statement s(bd,
                      "SELECT id, accion, utc, dispositivo, detalle FROM auditoria WHERE accion IN (?, ?) AND "
                      "CASE WHEN json_valid(detalle) THEN json_extract(detalle, '$.sha256') END = ? ORDER BY id");
  s.bind(1, std::string(accion_auditoria::INFORME));
  s.bind(2, std::string(accion_auditoria::FIRMA_INFORME));
  s.bind(3, a_hex(sha256_fichero));
  while (s.executeStep()) {
    // The query matched '$.sha256', so the detail is valid JSON with an object at its root, as the
    // lookups below require.
    const rapidjson::Document detalle = parse_json(s.getColumn(4).getString());
    const auto informe = entero_de(detalle, "informe");
    const auto contenido = texto_de(detalle, "contenido");
    const auto resumen = contenido ? resumen_desde_hex(*contenido) : std::nullopt;
    const auto firmas = detalle.FindMember("firmas");
    // An entry lacking the report's id, a readable content digest or the signature array cannot be
    // tied to its content; the search goes on to the next match.
    if (!informe || !resumen || firmas == detalle.MemberEnd() || !firmas->value.IsArray()) {
      continue;
    }
    VersionInforme v;
    v.entrada = s.getColumn(0).getInt64();
    v.firmada = s.getColumn(1).getString() == accion_auditoria::FIRMA_INFORME;
    v.hora = s.getColumn(2).getInt64();
    v.dispositivo = s.getColumn(3).isNull() ? std::string() : s.getColumn(3).getString();
    v.informe = *informe;
    v.contenido = *resumen;
    // Elements that are not objects are dropped, and a missing field becomes an empty text or 0,
    // so one incomplete signature does not hide the version.
    for (const auto& f : firmas->value.GetArray()) {
      if (!f.IsObject()) {
        continue;
      }
      v.firmas.push_back({texto_de(f, "nombre").value_or(""), entero_de(f, "hora").value_or(0),
                          texto_de(f, "significado").value_or(""), texto_de(f, "motivo").value_or("")});
    }
    return v;
  }
  return std::nullopt;
}

std::string RegistroInformes::contenido(const VersionInforme& version) const {
  SQLite::Database bd = abrir_solo_lectura(registro_->ruta_bd());
  if (!bd.tableExists("informes")) {
    throw std::runtime_error("La base de datos no guarda el contenido de ningún informe");
  }
  SQLite::Statement s(bd, "SELECT largo, contenido FROM informes WHERE id = ?");
  s.bind(1, version.informe);
  if (!s.executeStep()) {
    throw std::runtime_error("La base de datos no guarda el contenido del informe " + std::to_string(version.informe));
  }
  // The blob's memory belongs to the statement, so it is decompressed before `s` is stepped again
  // or destroyed.
  const SQLite::Column blob = s.getColumn(1);
  std::string json = descomprimir(blob.getBlob(), blob.getBytes(), s.getColumn(0).getInt64());
  // Compares with the digest from the audit entry, not with the row's own `resumen` column, so the
  // content has to agree with what the trail recorded.
  if (sha256(as_bytes(json)) != version.contenido) {
    throw std::runtime_error("El contenido guardado del informe " + std::to_string(version.informe) +
                             " no es el que anotó el registro de auditoría");
  }
  return json;
}

}  // namespace tarnel
