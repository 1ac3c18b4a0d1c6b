/*
 * Picks an unused temporary name beside the destination and, on confirmation, moves that file over
 * it. The constructor creates no file: the caller writes to `ruta()` and calls `confirmar()` once
 * the content is complete. The destructor tries to delete whatever was not confirmed, so leaving
 * early through an exception needs no extra cleaning up.
 */
#include "foundations/FicheroTemporal.h"

#include <array>
#include <random>
#include <stdexcept>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/reemplazo_duradero.h"

namespace tarnel {

namespace {

// Four draws give four hex digits each, lowest bits first: 16 digits in all.
std::string sufijo_aleatorio() {
  static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::random_device azar;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    auto valor = azar();
    for (int j = 0; j < 4; ++j) {
      out.push_back(HEX[valor & 0xF]);
      valor >>= 4;
    }
  }
  return out;
}

}  // namespace

FicheroTemporal::FicheroTemporal(std::filesystem::path destino, const std::string& prefijo)
    : destino_(std::move(destino)) {
  // Same folder, so that the final rename never crosses file systems.
  const auto carpeta = destino_.parent_path();
  std::error_code ec;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + text + "." here.
  std::string inicio = prefijo;
  if (inicio.empty()) {
    inicio.append(".").append(path_text(destino_.filename())).append(".");
  }
  // A check that fails with an error counts as a free name, so the loop ends instead of retrying
  // forever.
  do {
    temporal_ = carpeta / path_from_text(inicio + sufijo_aleatorio() + ".tmp");
  } while (std::filesystem::exists(temporal_, ec));
}

FicheroTemporal::~FicheroTemporal() {
  if (!confirmado_) {
    // With an error code `remove` reports failure without throwing, which in a destructor would
    // end the program.
    std::error_code ec;
    std::filesystem::remove(temporal_, ec);
  }
}

void FicheroTemporal::confirmar() {
  reemplazar_duradero(temporal_, destino_);
  // Set only after the replacement succeeds: if that throws, the destructor still removes the
  // temporary.
  confirmado_ = true;
}

}  // namespace tarnel
