#pragma once
// The check of an installation's record: recomputes the audit chain and every
// device's chain from the stored rows, checks that each seal holds the heads
// the chains had then and, with the installation's key, that every seal made
// since the key's entry is signed with it. Optionally proves that a head the
// program once logged, printed or published still lies in the chain.
//
// Reads one consistent state of the database through a connection that
// refuses writes, so it may run beside the program that writes it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audit/Sha256.h"

namespace tarnel {

struct OpcionesVerificacion {
  // The installation's key; without it the seals' signatures stay unchecked.
  std::optional<std::vector<std::uint8_t>> clave;
  // Why there is no key, for the result ("no hay clave de sellado guardada").
  std::string sin_clave = "no hay clave de sellado";
  // 12 or 64 hexadecimal digits: an audit head or a seal's combined device hash.
  std::optional<std::string> cabeza;
  // Polled now and then; true ends the check without a result.
  std::function<bool()> cancelado;
};

struct ResultadoVerificacion {
  std::optional<std::string> fallo;  // the first fault found
  std::int64_t muestras = 0;
  std::int64_t bloques = 0;  // links in force
  std::int64_t entradas = 0;
  Resumen cabeza{};  // the audit chain's head
  std::int64_t sellos = 0;
  // The newest seal checked against the key, when there is one.
  std::optional<std::int64_t> firmado_hasta;
  std::string firmado_hasta_fecha;
  std::optional<std::string> sin_clave;       // why the signatures were not checked
  std::optional<std::string> cabeza_pedida;  // where --cabeza was found

  bool integro() const { return !fallo; }
  // "Registro íntegro: …" or the fault, then what the seals prove.
  std::vector<std::string> lineas() const;
};

// Throws std::runtime_error (naming the file) when the database cannot be read.
std::optional<ResultadoVerificacion> verificar_registro(const std::filesystem::path& ruta_bd,
                                                        const OpcionesVerificacion& opciones = {});

}  // namespace tarnel
