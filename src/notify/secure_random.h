#pragma once
// Bytes from the operating system's cryptographic random source.

#include <cstdint>
#include <span>

namespace tarnel {

// Fills `destino`; throws std::runtime_error when the source fails.
void secure_random_bytes(std::span<std::uint8_t> destino);

}  // namespace tarnel
