#pragma once
// Digests as text: lower-case hexadecimal, as the database keeps them and the
// log, the workbooks and the broker show them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audit/Sha256.h"

namespace tarnel {

// The head of an empty chain, and the "previous hash" of its first link.
inline constexpr Resumen RESUMEN_CERO{};

std::string a_hex(std::span<const std::uint8_t> bytes);
// Exactly 64 hexadecimal digits, either case; nothing otherwise.
std::optional<Resumen> resumen_desde_hex(std::string_view texto);
// Only hexadecimal digits, and at least one.
bool es_hex(std::string_view texto);

}  // namespace tarnel
