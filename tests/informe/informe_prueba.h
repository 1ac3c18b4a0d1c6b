#pragma once
// A data folder with one logger's month, made as the program stores it, and
// what poppler's tools read back of a PDF.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alarms/HistorialUmbrales.h"
#include "audit/CadenaBloques.h"
#include "audit/RegistroAuditoria.h"
#include "informe/ServicioInformes.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace tarnel::test {

// One sample of the fixture: its position, local time and raw values.
struct Fila {
  std::int64_t posicion;
  std::int64_t hora;
  std::int32_t temperatura;  // raw, or a diagnostic code
  std::optional<std::int32_t> humedad;
};

inline std::int32_t crudo(double grados) { return static_cast<std::int32_t>(std::lround(grados * 128)); }

// The output of a command run through the shell; its exit status in `estado`.
std::string salida_de(const std::string& orden, int* estado = nullptr);
std::string citado(const std::filesystem::path& ruta);
// pdftotext of one page (1 …) or of all of them (0).
std::string texto_pdf(const std::filesystem::path& pdf, int pagina = 0);
int paginas_pdf(const std::filesystem::path& pdf);

class CarpetaInforme {
 public:
  CarpetaInforme();

  std::filesystem::path datos() const { return dir_ / "datos"; }
  std::filesystem::path bd() const { return datos() / "tarnel.db"; }
  std::filesystem::path salida() const { return dir_ / "salida"; }
  MapaStore& store() { return *store_; }
  const std::shared_ptr<ManualClock>& reloj() const { return reloj_; }
  std::shared_ptr<RegistroAuditoria> auditoria() const;

  // Stores a logger with these samples (position 0, the start-up record, first).
  Mac guardar(const std::string& nombre, std::int64_t tipo, const std::vector<Fila>& filas, std::int64_t alta,
              std::int64_t baja, const Mac& mac = Mac({25, 3, 17, 10, 0, 1}));
  void registrar_reglas(const Mac& mac, const UmbralesVigentes& reglas) const;

  ServicioInformes servicio() const;

 private:
  TempDir dir_;
  std::shared_ptr<ManualClock> reloj_;
  std::unique_ptr<MapaStore> store_;
};

}  // namespace tarnel::test
