/*
 * Computes the hash that chains an audit entry to the one before it, and reads entries back from
 * their rows. Reading only decodes the stored hashes; comparing them with huella_entrada is left
 * to the caller.
 */
#include "audit/EntradaAuditoria.h"

#include <SQLiteCpp/Column.h>
#include <array>
#include <stdexcept>
#include <string_view>

#include "audit/resumen_hex.h"

namespace tarnel {

namespace {

// Adds the lowest bytes of valor, least significant first, at most 8: 300 in 4 bytes gives 2C 01
// 00 00.
void entero(Sha256& h, std::uint64_t valor, std::size_t bytes) {
  std::array<std::uint8_t, 8> b{};
  for (std::size_t i = 0; i < bytes; ++i) {
    b[i] = static_cast<std::uint8_t>(valor >> (8 * i));
  }
  h.anadir(std::span<const std::uint8_t>(b.data(), bytes));
}

// The length in front keeps neighbouring fields apart: "ab" then "c" hashes differently from "a"
// then "bc".
void texto(Sha256& h, std::string_view t) {
  entero(h, static_cast<std::uint32_t>(t.size()), 4);
  h.anadir(t);
}

}  // namespace

// Reads every field except e.hash, so the id and the previous hash must be set before the call.
Resumen huella_entrada(const EntradaAuditoria& e) {
  Sha256 h;
  h.anadir(e.anterior);
  entero(h, static_cast<std::uint64_t>(e.id), 8);
  entero(h, static_cast<std::uint64_t>(e.utc), 8);
  texto(h, e.hora_local);
  texto(h, e.usuario);
  texto(h, e.nombre_completo);
  texto(h, e.equipo);
  texto(h, e.accion);
  texto(h, e.dispositivo.value_or(""));
  texto(h, e.detalle);
  texto(h, e.motivo);
  return h.terminar();
}

EntradaAuditoria leer_entrada(const SQLite::Statement& fila) {
  EntradaAuditoria e;
  e.id = fila.getColumn(0).getInt64();
  e.utc = fila.getColumn(1).getInt64();
  e.hora_local = fila.getColumn(2).getString();
  e.usuario = fila.getColumn(3).getString();
  e.nombre_completo = fila.getColumn(4).getString();
  e.equipo = fila.getColumn(5).getString();
  e.accion = fila.getColumn(6).getString();
  if (!fila.getColumn(7).isNull()) {
    e.dispositivo = fila.getColumn(7).getString();
  }
  e.detalle = fila.getColumn(8).getString();
  e.motivo = fila.getColumn(9).getString();
  const auto anterior = resumen_desde_hex(fila.getColumn(10).getString());
  const auto hash = resumen_desde_hex(fila.getColumn(11).getString());
  if (!anterior || !hash) {
    throw std::runtime_error("la entrada de auditoría " + std::to_string(e.id) + " tiene un hash ilegible");
  }
  e.anterior = *anterior;
  e.hash = *hash;
  return e;
}

}  // namespace tarnel
