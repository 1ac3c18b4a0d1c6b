#pragma once
// What an export copies from a device while it holds the device lock; the
// files are then written from this copy with the lock released.

#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Dispositivo.h"
#include "reports/MuestraExportable.h"

namespace tarnel {

struct DatosExportacion {
  std::vector<MuestraExportable> muestras;
  // Safe for a file name.
  std::string nombre_base;
  // As the device is named, and its 12-digit identifier.
  std::string nombre;
  std::string identificador;
  bool con_humedad = false;
  // The device's alarm thresholds, raw.
  std::int64_t umbral_alta = 0;
  std::int64_t umbral_baja = 0;

  // Prepares the device's samples, holding `bloqueo` (when given) only
  // meanwhile; the name is told apart from those of `registrados`.
  static DatosExportacion tomar(Dispositivo& device, std::recursive_mutex* bloqueo,
                                std::span<const std::shared_ptr<Dispositivo>> registrados = {});
};

// The export folder (the given one, or the user's default), created when missing;
// throws std::runtime_error when it cannot be.
std::filesystem::path preparar_carpeta_exportacion(std::optional<std::filesystem::path> carpeta);

}  // namespace tarnel
