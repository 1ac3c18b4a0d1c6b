/*
 * Names temporary files, moves a finished one over its destination and clears the leftovers of
 * interrupted runs. The constructor only picks a free name; the caller writes to ruta() and then
 * calls confirmar, without which the destructor deletes the file. A name is a start, random hex
 * digits and an extension, and es_nombre_temporal takes it apart by the same pattern, so
 * quitar_sobrantes recognises what the constructor gives.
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

// Must equal the 4 × 4 digits that sufijo_aleatorio produces, or leftovers would no longer be
// recognised.
constexpr std::size_t CIFRAS_SUFIJO = 16;
constexpr std::string_view EXTENSION = ".tmp";

std::string sufijo_aleatorio() {
  static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::random_device azar;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    // Each draw gives four digits from its low 16 bits, lowest nibble first: 0x1a2b adds "b2a1".
    auto valor = azar();
    for (int j = 0; j < 4; ++j) {
      out.push_back(HEX[valor & 0xF]);
      valor >>= 4;
    }
  }
  return out;
}

// `texto` ends with the unique part and ".tmp"; what comes before them.
std::optional<std::string_view> sin_sufijo(std::string_view texto) {
  // The length test comes first so that the start of the digits, size minus 16, cannot wrap below
  // zero.
  if (texto.size() < CIFRAS_SUFIJO + EXTENSION.size() || !texto.ends_with(EXTENSION)) {
    return std::nullopt;
  }
  texto.remove_suffix(EXTENSION.size());
  const std::string_view cifras = texto.substr(texto.size() - CIFRAS_SUFIJO);
  for (const char c : cifras) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return std::nullopt;
    }
  }
  texto.remove_suffix(CIFRAS_SUFIJO);
  return texto;
}

}  // namespace

bool FicheroTemporal::es_nombre_temporal(std::string_view nombre, const std::vector<std::string>& prefijos) {
  const auto inicio = sin_sufijo(nombre);
  if (!inicio) {
    return false;
  }
  for (const std::string& prefijo : prefijos) {
    // An empty prefix is skipped, as it would accept a name of nothing but the digits and the
    // extension.
    if (!prefijo.empty() && *inicio == prefijo) {
      return true;
    }
  }
  // "." + the destination's name + ".": a name of at least one character.
  return inicio->size() >= 3 && inicio->front() == '.' && inicio->back() == '.';
}

std::vector<FicheroTemporal::Sobrante> FicheroTemporal::quitar_sobrantes(const std::filesystem::path& carpeta,
                                                                         const std::vector<std::string>& prefijos) {
  std::vector<Sobrante> quitados;
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta, ec);
  // An error while advancing ends the walk, and the files already handled are still returned.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& ruta = it->path();
    std::error_code estado;
    // Not through a link: only what the program itself wrote here.
    if (!it->is_regular_file(estado) || it->is_symlink(estado) ||
        !es_nombre_temporal(path_text(ruta.filename()), prefijos)) {
      continue;
    }
    Sobrante sobrante{ruta, it->file_size(estado), std::nullopt};
    if (estado) {
      // A failed file_size returns the largest uintmax_t, not a size, so the entry says 0.
      sobrante.bytes = 0;
    }
    std::error_code borrado;
    // remove also returns false, without an error, when the file is already gone; that is not
    // reported as a failure.
    if (!std::filesystem::remove(ruta, borrado) && borrado) {
      sobrante.error = borrado.message();
    }
    quitados.push_back(std::move(sobrante));
  }
  return quitados;
}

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
  // Draws again while the name is taken. On an error exists returns false, so an unreadable folder
  // ends the loop instead of repeating it.
  do {
    temporal_ = carpeta / path_from_text(inicio + sufijo_aleatorio() + std::string(EXTENSION));
  } while (std::filesystem::exists(temporal_, ec));
}

FicheroTemporal::~FicheroTemporal() {
  if (!confirmado_) {
    // The error code keeps remove from throwing inside the destructor; a file that was never
    // written is no problem either.
    std::error_code ec;
    std::filesystem::remove(temporal_, ec);
  }
}

void FicheroTemporal::confirmar() {
  reemplazar_duradero(temporal_, destino_);
  // Set only after the replacement: if that throws, the flag stays false and the destructor
  // removes the temporary file.
  confirmado_ = true;
}

}  // namespace tarnel
