#pragma once
// The data a long-used installation leaves after a clean close, which the
// start and close benchmarks open: a million samples over ten loggers a minute
// apart, every other logger with humidity, the map exported beside the database.

#include <cstdint>
#include <filesystem>

#include "model/DatoT.h"

namespace tarnel::bench {

inline constexpr std::int64_t MUESTRAS_INSTALACION = 1000000;
inline constexpr int DISPOSITIVOS_INSTALACION = 10;

// Position `posicion` of a logger's record; past its end, what a later download brings.
DatoT muestra_de_instalacion(std::int64_t posicion, bool con_humedad);

// Writes the database `bd` (its folder made if missing) and the map beside it.
// Logger n (1 to 10) is test::mac_n(n), named "Tarnel n", with humidity when n is even.
void crear_instalacion_larga(const std::filesystem::path& bd);

}  // namespace tarnel::bench
