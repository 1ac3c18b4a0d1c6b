#pragma once
// When the scheduled e-mails are due: the daily summary once the day's
// `resumen_diario` time has come, and the last month's reports from the first
// day of a month on, each once. What was last sent is kept in
// "correo_estado.json" in the data folder, so a restart repeats nothing and a
// program that was not running at the time sends it when it starts.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "foundations/thread_names.h"
#include "notify/AjustesCorreo.h"

namespace tarnel {

inline constexpr const char* FICHERO_ESTADO_CORREO = "correo_estado.json";

struct MarcasCorreo {
  std::string ultimo_resumen;  // "AAAA-MM-DD" of the last daily summary sent
  std::string ultimo_informe;  // "AAAA-MM" of the last month reported
  bool operator==(const MarcasCorreo&) const = default;
};

struct MesInforme {
  int anio = 0;
  int mes = 0;  // 1 … 12
  std::string texto() const;  // "AAAA-MM"
  bool operator==(const MesInforme&) const = default;
};

struct Debidos {
  // The day whose summary is due ("AAAA-MM-DD").
  std::optional<std::string> resumen;
  // The month whose reports are due.
  std::optional<MesInforme> informe;
};

// What is due at the local time `ahora`, given what was sent.
Debidos debidos(const AjustesCorreo& ajustes, const MarcasCorreo& marcas, const std::tm& ahora);

class FicheroMarcasCorreo {
 public:
  explicit FicheroMarcasCorreo(std::filesystem::path ruta);
  // None sent when the file is absent; one that cannot be read is logged and
  // counts as none (its summaries may then come once more).
  MarcasCorreo leer(const LogFn& log) const;
  // Throws std::runtime_error when it cannot be written.
  void escribir(const MarcasCorreo& marcas) const;

 private:
  std::filesystem::path ruta_;
};

}  // namespace tarnel
