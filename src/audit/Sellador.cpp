/*
 * Writes seals into the audit trail and reads the newest one back for printing. sellar() gathers
 * the newest block hash of every device, combines them, signs the result if there is a key and
 * appends it through the registry, all under one write lock. Its result carries the new entry's
 * own hash, which lineas_impresas turns into text; ultimas_cabezas rebuilds the same structure
 * from a stored entry.
 */
#include "audit/Sellador.h"

#include <limits>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "audit/muestras_cadena.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "storage/conexion_bd.h"

namespace tarnel {

Sellador::Sellador(std::shared_ptr<const RegistroAuditoria> registro, Firma firma, std::vector<std::uint8_t> clave)
    : registro_(std::move(registro)), firma_(firma), clave_(std::move(clave)) {}

std::optional<CabezasSelladas> Sellador::sellar() const {
  if (firma_ == Firma::inaccesible) {
    return std::nullopt;
  }
  SQLite::Database bd = abrir_conexion(registro_->ruta_bd());
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  ContenidoSello sello;
  {
    // The inner query finds the highest block id per device and the join fetches that block's
    // hash. With blocks 1 (A), 2 (B) and 3 (A), the rows are 3 for A and 2 for B, and enlace ends
    // as 3; without blocks it stays 0.
    SQLite::Statement s(bd,
                        "SELECT c.mac, c.hash, c.id FROM cadena_bloques c JOIN (SELECT mac, MAX(id) AS ultimo FROM "
                        "cadena_bloques GROUP BY mac) u ON c.id = u.ultimo");
    while (s.executeStep()) {
      const auto cabeza = resumen_desde_hex(s.getColumn(1).getString());
      // An unreadable head is sealed as zeros, so the device still appears in the seal.
      sello.dispositivos[mac_de_clave(static_cast<std::uint64_t>(s.getColumn(0).getInt64())).to_decimal_string()] =
          cabeza.value_or(RESUMEN_CERO);
      sello.enlace = std::max(sello.enlace, s.getColumn(2).getInt64());
    }
  }
  sello.combinado = combinar_cabezas(sello.dispositivos);
  if (firma_ == Firma::con_clave) {
    Resumen anterior = RESUMEN_CERO;
    // The same row and the same fallback that anotar_en uses for the new entry's `anterior`. The
    // held lock keeps them equal, which ties the signature to the seal's place in the chain.
    SQLite::Statement ultima(bd, "SELECT hash FROM auditoria ORDER BY id DESC LIMIT 1");
    if (ultima.executeStep()) {
      anterior = resumen_desde_hex(ultima.getColumn(0).getString()).value_or(RESUMEN_CERO);
    }
    sello.firma = firma_sello(clave_, anterior, sello.combinado, sello.enlace);
  }
  const EntradaAuditoria e =
      registro_->anotar_en(bd, accion_auditoria::SELLO, std::nullopt, detalle_sello(sello));
  transaccion.commit();
  return CabezasSelladas{e.id, e.hash, sello.combinado, sello.firma.has_value(), e.utc};
}

void Sellador::registrar_clave() const {
  if (firma_ == Firma::con_clave) {
    // Uses a transaction of its own and stores the key's fingerprint, not the key. A second call
    // would add a second entry.
    registro_->anotar(accion_auditoria::CLAVE_SELLADO, std::nullopt, detalle_clave(clave_));
  }
}

std::vector<std::string> lineas_impresas(const CabezasSelladas& sello) {
  return {linea_cabezas(sello.auditoria, sello.dispositivos),
          "Sello " + std::to_string(sello.entrada) + " del " + timestamp_to_string(sello.utc) +
              (sello.firmado ? ", firmado" : ", sin firmar")};
}

std::optional<CabezasSelladas> ultimas_cabezas(const std::filesystem::path& ruta_bd,
                                               std::optional<std::int64_t> antes_de) {
  SQLite::Database bd = abrir_solo_lectura(ruta_bd);
  if (!bd.tableExists("auditoria")) {
    return std::nullopt;
  }
  // Newest by id, that is by order of writing, even if the clock was set back between seals.
  SQLite::Statement s(bd, "SELECT id, hash, detalle, utc FROM auditoria WHERE accion = 'sello' AND utc < ? "
                          "ORDER BY id DESC LIMIT 1");
  s.bind(1, antes_de.value_or(std::numeric_limits<std::int64_t>::max()));
  if (!s.executeStep()) {
    return std::nullopt;
  }
  const auto contenido = leer_detalle_sello(s.getColumn(2).getString());
  const auto hash = resumen_desde_hex(s.getColumn(1).getString());
  if (!contenido || !hash) {
    // Does not fall back to an older seal when the newest match is unreadable.
    return std::nullopt;
  }
  return CabezasSelladas{s.getColumn(0).getInt64(), *hash, contenido->combinado, contenido->firma.has_value(),
                         s.getColumn(3).getInt64()};
}

}  // namespace tarnel
