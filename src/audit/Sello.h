#pragma once
// A seal: an audit entry "sello" holding every device's chain head at one
// moment, their combined hash and, with the installation's key, an
// HMAC-SHA-256 signature that nobody without the key can make. The audit
// chain's head after a seal therefore covers every stored sample.
//
// Detail: {"dispositivos": {"<identifier>": "<head>", …}, "combinado": "<hash>",
//          "enlace": <id of the last block link then>, "firma": "<hmac>"}
// combinado = SHA-256 over each device's 6 identifier bytes and 32 head
// bytes, in identifier order; firma = HMAC-SHA-256(key, "tarnel-sello" ‖ the
// previous audit hash ‖ combinado ‖ enlace as signed 64-bit little-endian).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audit/Sha256.h"
#include "foundations/Mac.h"

namespace tarnel {

inline constexpr std::size_t TAM_CLAVE_SELLADO = 32;

struct ContenidoSello {
  std::map<std::string, Resumen> dispositivos;  // by 12-digit identifier
  Resumen combinado{};
  std::int64_t enlace = 0;
  std::optional<Resumen> firma;
};

Resumen combinar_cabezas(const std::map<std::string, Resumen>& cabezas);
Resumen firma_sello(std::span<const std::uint8_t> clave, const Resumen& anterior, const Resumen& combinado,
                    std::int64_t enlace);
std::string detalle_sello(const ContenidoSello& sello);
// Nothing when the detail is not a seal's.
std::optional<ContenidoSello> leer_detalle_sello(const std::string& detalle);

// What the trail keeps of the key ("clave_sellado" entries): a fingerprint
// from which the key cannot be recovered.
std::string huella_clave(std::span<const std::uint8_t> clave);
std::string detalle_clave(std::span<const std::uint8_t> clave);
std::optional<std::string> leer_huella_clave(const std::string& detalle);

// "Cabeza de la cadena | auditoria={12 hex} | dispositivos={12 hex}".
std::string linea_cabezas(const Resumen& auditoria, const Resumen& dispositivos);
// The first 12 hexadecimal digits.
std::string hex_corto(const Resumen& r);

}  // namespace tarnel
