#pragma once
// Reports of a device's period: generating one (its data copied under the
// store's lock, everything else read and drawn without it), signing one, and
// telling whether a file is one of them unchanged. Generating and signing note
// in the audit trail what they wrote (RegistroInformes); a data folder without
// a database (a legacy map) gets its report, unnoted and unchecked.
//
// Threads: any one at a time per call; it takes the store lock briefly and
// opens its own database connections. Drawing needs a QGuiApplication.

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audit/RegistroAuditoria.h"
#include "audit/Sellador.h"
#include "audit/VerificacionRegistro.h"
#include "foundations/Clock.h"
#include "foundations/Mac.h"
#include "foundations/thread_names.h"
#include "informe/ContenidoInforme.h"
#include "informe/Firmantes.h"
#include "informe/PeriodoInforme.h"
#include "informe/RegistroInformes.h"

namespace tarnel {

class MapaStore;

// What a signature may mean.
inline constexpr std::array<std::string_view, 3> SIGNIFICADOS_FIRMA = {"Revisado", "Aprobado", "Verificado"};

inline constexpr std::string_view TEXTO_INFORME_DESCONOCIDO = "Informe desconocido o modificado";

// A refusal the user must read: a signer's wrong password or lock, a file that
// is not a known report, a meaning or reason that is not accepted.
class RechazoInforme : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpcionesInformes {
  // The data folder's database ("tarnel.db"); it may not exist.
  std::filesystem::path ruta_bd;
  // Where generations and signatures are noted; default: the trail of `ruta_bd` by this process's account.
  std::shared_ptr<const RegistroAuditoria> auditoria;
  std::string version;  // "Tarnel 2.3.1"
  std::shared_ptr<Clock> reloj;
  // The seal whose heads the report gives as those at its generation. Default:
  // the trail's newest seal (the exporter seals nothing of its own).
  std::function<std::optional<CabezasSelladas>()> sellar;
  // How the record is checked: the installation's key, or why there is none.
  std::function<OpcionesVerificacion()> verificacion;
  LogFn log;
};

class ServicioInformes {
 public:
  struct Escrito {
    std::filesystem::path ruta;
    Resumen sha256{};
    int paginas = 0;
    int firmas = 0;
  };
  struct Adjunto {
    std::string nombre;  // the file name it would have
    QByteArray pdf;
  };

  explicit ServicioInformes(OpcionesInformes opciones);

  // "{nombre} - {desde} a {hasta}.pdf", the name made safe and told apart from
  // the other devices' as the workbooks' are. Empty for a device not stored.
  std::string nombre_fichero(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const;
  // Whether the device has a sample in the period.
  bool tiene_muestras(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const;
  // Writes the report into `ruta` (replaced whole) and notes it; nothing when
  // the device has no sample in the period. Throws std::runtime_error.
  std::optional<Escrito> generar(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo,
                                 const std::filesystem::path& ruta) const;
  // The same in memory, for a mail attachment (noted with the attachment's name).
  std::optional<Adjunto> generar_adjunto(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const;

  struct Firma {
    std::filesystem::path origen;
    // Default: beside the signed file, "{nombre} - firma {n}.pdf".
    std::optional<std::filesystem::path> destino;
    std::string firmante;
    std::string contrasena;
    std::string significado;
    std::string motivo;
  };
  // Signs a report that the trail knows unchanged: writes a new file with
  // every earlier signature and this one, and notes it. A signer without a
  // password sets it now (`contrasena`, at least Firmantes::LARGO_MINIMO
  // characters). Throws RechazoInforme for what the user must change, std::runtime_error otherwise.
  Escrito firmar(const Firma& firma) const;
  // Whether the signer has set a password.
  bool firmante_conocido(const std::string& nombre) const;

  // "Informe sin cambios desde la firma de {nombre} ({significado}) el {fecha}",
  // "Informe sin cambios desde su generación el {fecha}", or nothing for a file
  // the trail does not know (TEXTO_INFORME_DESCONOCIDO). Throws when it cannot be read.
  std::optional<std::string> comprobar(const std::filesystem::path& fichero) const;

  // The default name of the file a signature writes.
  static std::filesystem::path destino_firma(const std::filesystem::path& origen, std::size_t firmas);

 private:
  struct Producido;
  std::optional<Producido> producir(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const;
  bool con_base() const;

  OpcionesInformes opciones_;
};

}  // namespace tarnel
