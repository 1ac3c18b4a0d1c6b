/*
 * Computes what a seal contains and converts it to and from the JSON detail of an audit entry.
 * Heads are first folded into one hash, which is then signed together with the previous audit hash
 * and the last block id. The readers check form only: they neither recompute the combined hash nor
 * verify a signature. The key's fingerprint is made here too, with the same HMAC but another
 * label.
 */
#include "audit/Sello.h"

#include <rapidjson/document.h>

#include <array>
#include <charconv>

#include "audit/DetalleAuditoria.h"
#include "audit/resumen_hex.h"
#include "foundations/byte_helpers.h"

namespace tarnel {

namespace {

// Both labels are used with the same key. Keeping them different stops a published fingerprint
// from standing in for a seal's signature.
constexpr std::string_view ETIQUETA_SELLO = "tarnel-sello";
constexpr std::string_view ETIQUETA_HUELLA = "tarnel-huella-clave";

std::optional<Resumen> resumen_miembro(const rapidjson::Value& objeto, const char* nombre) {
  const auto it = objeto.FindMember(nombre);
  if (it == objeto.MemberEnd() || !it->value.IsString()) {
    return std::nullopt;
  }
  return resumen_desde_hex(std::string_view(it->value.GetString(), it->value.GetStringLength()));
}

}  // namespace

Resumen combinar_cabezas(const std::map<std::string, Resumen>& cabezas) {
  Sha256 h;
  // The map iterates in key order, so the result does not depend on the order in which devices
  // were added.
  for (const auto& [identificador, cabeza] : cabezas) {
    try {
      // The text is parsed before anything reaches the hash, so a failed parse leaves no partial
      // bytes ahead of the fallback.
      h.anadir(Mac::from_decimal_string(identificador).data());
    } catch (const std::exception&) {
      // An identifier that is not one still counts, as its text.
      h.anadir(std::string_view(identificador));
    }
    h.anadir(cabeza);
  }
  return h.terminar();
}

Resumen firma_sello(std::span<const std::uint8_t> clave, const Resumen& anterior, const Resumen& combinado,
                    std::int64_t enlace) {
  std::vector<std::uint8_t> mensaje(ETIQUETA_SELLO.begin(), ETIQUETA_SELLO.end());
  mensaje.insert(mensaje.end(), anterior.begin(), anterior.end());
  mensaje.insert(mensaje.end(), combinado.begin(), combinado.end());
  // Lowest byte first whatever the machine's own order: 258 gives 2, 1 and six zeros. The unsigned
  // cast makes the shift bring in zeros.
  for (int i = 0; i < 8; ++i) {
    mensaje.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(enlace) >> (8 * i)));
  }
  return hmac_sha256(clave, mensaje);
}

std::string detalle_sello(const ContenidoSello& sello) {
  std::string dispositivos = "{";
  for (const auto& [identificador, cabeza] : sello.dispositivos) {
    // A size of 1 means only the opening brace is there, so the first device gets no comma.
    if (dispositivos.size() > 1) {
      dispositivos += ',';
    }
    dispositivos += ValorDetalle(identificador).texto() + ":" + ValorDetalle(a_hex(cabeza)).texto();
  }
  dispositivos += '}';
  DetalleAuditoria d;
  d.con("dispositivos", ValorDetalle::json(dispositivos))
      .con("combinado", a_hex(sello.combinado))
      .con("enlace", sello.enlace);
  // An unsigned seal has no "firma" member at all; leer_detalle_sello relies on its absence.
  if (sello.firma) {
    d.con("firma", a_hex(*sello.firma));
  }
  return d.json();
}

std::optional<ContenidoSello> leer_detalle_sello(const std::string& detalle) {
  rapidjson::Document doc;
  doc.Parse(detalle.c_str(), detalle.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    return std::nullopt;
  }
  ContenidoSello s;
  const auto dispositivos = doc.FindMember("dispositivos");
  const auto enlace = doc.FindMember("enlace");
  const auto combinado = resumen_miembro(doc, "combinado");
  if (dispositivos == doc.MemberEnd() || !dispositivos->value.IsObject() || enlace == doc.MemberEnd() ||
      !enlace->value.IsInt64() || !combinado) {
    return std::nullopt;
  }
  for (const auto& m : dispositivos->value.GetObject()) {
    if (!m.value.IsString()) {
      return std::nullopt;
    }
    const auto cabeza = resumen_desde_hex(std::string_view(m.value.GetString(), m.value.GetStringLength()));
    if (!cabeza) {
      // One bad head rejects the whole seal, rather than returning it with a device missing.
      return std::nullopt;
    }
    s.dispositivos.emplace(std::string(m.name.GetString(), m.name.GetStringLength()), *cabeza);
  }
  s.combinado = *combinado;
  s.enlace = enlace->value.GetInt64();
  // Absent means unsigned, but present and unreadable means no valid seal, so a damaged signature
  // is not mistaken for an unsigned seal.
  if (doc.HasMember("firma")) {
    s.firma = resumen_miembro(doc, "firma");
    if (!s.firma) {
      return std::nullopt;
    }
  }
  return s;
}

// The same key gives the same text each time, so a key at hand can be matched with the one noted
// in the trail.
std::string huella_clave(std::span<const std::uint8_t> clave) {
  return a_hex(hmac_sha256(clave, as_bytes(ETIQUETA_HUELLA)));
}

std::string detalle_clave(std::span<const std::uint8_t> clave) {
  return DetalleAuditoria().con("huella", huella_clave(clave)).json();
}

std::optional<std::string> leer_huella_clave(const std::string& detalle) {
  rapidjson::Document doc;
  doc.Parse(detalle.c_str(), detalle.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    return std::nullopt;
  }
  const auto it = doc.FindMember("huella");
  if (it == doc.MemberEnd() || !it->value.IsString()) {
    return std::nullopt;
  }
  // Returned as stored, without checking that it is hexadecimal.
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Six of the 32 bytes, short enough to print or compare by eye; the entry keeps the full hash.
std::string hex_corto(const Resumen& r) { return a_hex(r).substr(0, 12); }

std::string linea_cabezas(const Resumen& auditoria, const Resumen& dispositivos) {
  return "Cabeza de la cadena | auditoria=" + hex_corto(auditoria) + " | dispositivos=" + hex_corto(dispositivos);
}

}  // namespace tarnel
