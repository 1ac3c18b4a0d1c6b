#pragma once
// One row of the audit trail `auditoria`: who did what, when, to which
// device, with the old and new values and the reason given. Its hash is
// SHA-256 over, in this order, the previous entry's hash (32 bytes; zeros for
// the first entry), the id and the UTC time (signed 64-bit little-endian
// each), then each text as its length (unsigned 32-bit little-endian) and its
// UTF-8 bytes: local time, account, full name, host, action, device ("" for
// none), detail, reason.

#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "audit/Sha256.h"

namespace tarnel {

struct EntradaAuditoria {
  std::int64_t id = 0;
  std::int64_t utc = 0;
  std::string hora_local;
  std::string usuario;
  std::string nombre_completo;
  std::string equipo;
  std::string accion;
  std::optional<std::string> dispositivo;  // the 12-digit identifier
  std::string detalle;                     // a JSON object; changes as "antes" and "despues"
  std::string motivo;
  Resumen anterior{};
  Resumen hash{};
};

Resumen huella_entrada(const EntradaAuditoria& entrada);

inline constexpr const char* COLUMNAS_ENTRADA =
    "id, utc, hora_local, usuario, nombre_completo, equipo, accion, dispositivo, detalle, motivo, anterior, hash";
// The entry at the statement's current row, selected with COLUMNAS_ENTRADA.
// Throws std::runtime_error for a row whose hashes are not 64 hexadecimal digits.
EntradaAuditoria leer_entrada(const SQLite::Statement& fila);

}  // namespace tarnel
