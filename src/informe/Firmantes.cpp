/*
 * Keeps signers and their password hashes in an SQLite table and decides whether a password lets
 * someone sign. dar_de_alta stores a fresh salt, the hash and the iteration count; comprobar reads
 * them back, hashes the given password with the same values and then updates the failure count in
 * a second, short transaction. Names pass through normalizar before they touch the table.
 * crear_tabla must have run before dar_de_alta, while the lookups treat a missing table as having
 * no signers.
 */
#include "informe/Firmantes.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>

#include "audit/Sha256.h"
#include "audit/resumen_hex.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/text.h"
#include "notify/secure_random.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

// Both digests whole, whatever their first differing byte.
bool iguales(const Resumen& a, const Resumen& b) {
  // XOR gives zero only for equal bytes, and OR keeps every bit that ever appeared: 0x12 against
  // 0x13 leaves 0x01 set to the end. With no early exit, the time taken does not tell where the
  // digests differ.
  std::uint8_t diferencia = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diferencia = static_cast<std::uint8_t>(diferencia | (a[i] ^ b[i]));
  }
  return diferencia == 0;
}

struct Fila {
  Resumen sal{};  // as long as a digest, so that it reads and writes as one
  Resumen hash{};
  std::uint32_t iteraciones = 0;
  std::int64_t bloqueado_hasta = 0;
};

std::optional<Fila> leer(SQLite::Database& bd, const std::string& nombre) {
  // Lets existe and comprobar answer "unknown signer" on a database where the table has not been
  // created yet, instead of failing on the SELECT.
  if (!bd.tableExists("firmantes")) {
    return std::nullopt;
  }
  SQLite::Statement s(bd, "SELECT sal, hash, iteraciones, bloqueado_hasta FROM firmantes WHERE nombre = ?");
  s.bind(1, nombre);
  if (!s.executeStep()) {
    return std::nullopt;
  }
  Fila f;
  const auto sal = resumen_desde_hex(s.getColumn(0).getString());
  const auto hash = resumen_desde_hex(s.getColumn(1).getString());
  // Unreadable hex throws rather than returning nothing, because nothing would mean that the
  // signer has no password yet.
  if (!sal || !hash) {
    throw std::runtime_error("La contraseña de firma guardada de «" + nombre + "» está dañada");
  }
  f.sal = *sal;
  f.hash = *hash;
  f.iteraciones = static_cast<std::uint32_t>(s.getColumn(2).getInt64());
  f.bloqueado_hasta = s.getColumn(3).getInt64();
  return f;
}

}  // namespace

Firmantes::Firmantes(std::filesystem::path ruta_bd, std::shared_ptr<Clock> reloj)
    : ruta_(std::move(ruta_bd)), reloj_(reloj ? std::move(reloj) : system_clock()) {}

void Firmantes::crear_tabla() const {
  SQLite::Database bd = abrir_conexion(ruta_);
  bd.exec(
      "CREATE TABLE IF NOT EXISTS firmantes ("
      " nombre TEXT PRIMARY KEY NOT NULL,"
      " sal TEXT NOT NULL,"
      " hash TEXT NOT NULL,"
      " iteraciones INTEGER NOT NULL,"
      " fallos INTEGER NOT NULL DEFAULT 0,"
      " bloqueado_hasta INTEGER NOT NULL DEFAULT 0,"
      " alta INTEGER NOT NULL)");
}

std::string Firmantes::normalizar(std::string_view nombre) { return std::string(trim_blanks(nombre)); }

bool Firmantes::existe(std::string_view nombre) const {
  SQLite::Database bd = abrir_solo_lectura(ruta_);
  return leer(bd, normalizar(nombre)).has_value();
}

void Firmantes::dar_de_alta(std::string_view nombre, std::string_view contrasena) const {
  const std::string n = normalizar(nombre);
  if (n.empty()) {
    throw std::invalid_argument("Falta el nombre de quien firma");
  }
  if (contrasena.size() < LARGO_MINIMO) {
    throw std::invalid_argument("La contraseña de firma debe tener al menos " + std::to_string(LARGO_MINIMO) +
                                " caracteres");
  }
  // A random salt for each signer makes equal passwords give different hashes.
  Resumen sal{};
  secure_random_bytes(sal);
  const Resumen hash = pbkdf2_hmac_sha256(contrasena, sal, ITERACIONES);
  SQLite::Database bd = abrir_conexion(ruta_);
  SQLite::Transaction t(bd, SQLite::TransactionBehavior::IMMEDIATE);
  // The insert itself decides whether the name is taken: an existing row is left alone and exec
  // returns 0. Two programs registering the same name at once therefore cannot both succeed, and
  // the throw below leaves the transaction to roll back.
  SQLite::Statement s(bd,
                      "INSERT INTO firmantes (nombre, sal, hash, iteraciones, alta) VALUES (?, ?, ?, ?, ?) "
                      "ON CONFLICT (nombre) DO NOTHING");
  s.bind(1, n);
  s.bind(2, a_hex(sal));
  s.bind(3, a_hex(hash));
  // Kept in the row because comprobar hashes with the stored count, so passwords set earlier still
  // match if ITERACIONES changes.
  s.bind(4, static_cast<std::int64_t>(ITERACIONES));
  s.bind(5, reloj_->wall_seconds());
  if (s.exec() == 0) {
    throw std::invalid_argument("«" + n + "» ya tiene contraseña de firma");
  }
  t.commit();
}

Firmantes::Comprobacion Firmantes::comprobar(std::string_view nombre, std::string_view contrasena) const {
  const std::string n = normalizar(nombre);
  std::optional<Fila> fila;
  {
    // The inner scope closes this connection before the slow hash begins.
    SQLite::Database bd = abrir_solo_lectura(ruta_);
    fila = leer(bd, n);
  }
  Comprobacion c;
  if (!fila) {
    return c;
  }
  const std::int64_t ahora = reloj_->wall_seconds();
  if (fila->bloqueado_hasta > ahora) {
    c.resultado = Resultado::bloqueado;
    c.hasta = fila->bloqueado_hasta;
    return c;
  }
  const bool correcta = iguales(pbkdf2_hmac_sha256(contrasena, fila->sal, fila->iteraciones), fila->hash);
  SQLite::Database bd = abrir_conexion(ruta_);
  // IMMEDIATE takes the write lock before the count is read, so reading and updating are one step
  // and two wrong passwords at the same moment are both counted.
  SQLite::Transaction t(bd, SQLite::TransactionBehavior::IMMEDIATE);
  // Read again: another program may have counted a wrong password meanwhile.
  SQLite::Statement s(bd, "SELECT fallos, bloqueado_hasta FROM firmantes WHERE nombre = ?");
  s.bind(1, n);
  if (!s.executeStep()) {
    return c;
  }
  const auto fallos = s.getColumn(0).getInt();
  const std::int64_t bloqueado_hasta = s.getColumn(1).getInt64();
  s.reset();
  // A lock set by another program during the hash wins even over a correct password. Returning
  // without a commit changes nothing in the table.
  if (bloqueado_hasta > ahora) {
    c.resultado = Resultado::bloqueado;
    c.hasta = bloqueado_hasta;
    return c;
  }
  // A lock that has run out starts the count again.
  const int previos = bloqueado_hasta > 0 ? 0 : fallos;
  SQLite::Statement u(bd, "UPDATE firmantes SET fallos = ?, bloqueado_hasta = ? WHERE nombre = ?");
  u.bind(3, n);
  if (correcta) {
    u.bind(1, 0);
    u.bind(2, static_cast<std::int64_t>(0));
    c.resultado = Resultado::correcta;
  } else if (previos + 1 >= INTENTOS) {
    // With three attempts, the first wrong password stores 1 and leaves 2, the second stores 2 and
    // leaves 1, and the third arrives here because 2 + 1 >= 3. The count goes back to 0 and the
    // lock ends 900 seconds after ahora.
    u.bind(1, 0);
    u.bind(2, ahora + BLOQUEO_S);
    c.resultado = Resultado::bloqueado;
    c.hasta = ahora + BLOQUEO_S;
    c.bloqueo_nuevo = true;
  } else {
    u.bind(1, previos + 1);
    u.bind(2, static_cast<std::int64_t>(0));
    c.resultado = Resultado::incorrecta;
    c.intentos_restantes = INTENTOS - previos - 1;
  }
  // One UPDATE serves the three outcomes, so each branch above must bind both the count and the
  // lock time.
  u.exec();
  t.commit();
  return c;
}

std::string Firmantes::texto(const Comprobacion& c, std::string_view nombre) {
  const std::string n = normalizar(nombre);
  switch (c.resultado) {
    case Resultado::correcta:
      return n + ": contraseña correcta";
    case Resultado::incorrecta:
      return n + ": contraseña de firma incorrecta (" + std::to_string(c.intentos_restantes) +
             (c.intentos_restantes == 1 ? " intento más" : " intentos más") + " antes del bloqueo)";
    case Resultado::bloqueado:
      return n + ": firma bloqueada hasta el " + texto_hora_minuto(c.hasta.value_or(0)) + " tras " +
             std::to_string(INTENTOS) + " contraseñas incorrectas";
    // Leaves the switch for the sentence after it, which the function also needs as its final
    // return.
    case Resultado::desconocido:
      break;
  }
  return n + ": no tiene contraseña de firma";
}

}  // namespace tarnel
