#pragma once
// The program's side of the audit trail for one installation: the chain the
// store keeps through its write-through, the entries of the program's own
// life (start, an unclean end found at start, close), the seals with their
// log line ("Cabeza de la cadena | …"), and the check of the whole record in
// the background after each start.
//
// Threads: everything runs on the caller's thread but the check, which runs
// on "TarnelVerificacion"; its result is kept under a lock of its own and
// handed to `al_verificar`. parar() (and the destructor) cancel and join it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audit/RegistroAuditoria.h"
#include "audit/Sellador.h"
#include "audit/VerificacionRegistro.h"
#include "foundations/thread_names.h"
#include "storage/SeguimientoMuestras.h"

namespace tarnel {

class ServicioAuditoria {
 public:
  ServicioAuditoria(const std::filesystem::path& ruta_bd, LogFn log, AutorAuditoria autor = autor_del_sistema(),
                    std::shared_ptr<Clock> reloj = nullptr);
  ~ServicioAuditoria();
  ServicioAuditoria(const ServicioAuditoria&) = delete;
  ServicioAuditoria& operator=(const ServicioAuditoria&) = delete;

  const std::shared_ptr<RegistroAuditoria>& registro() const { return registro_; }
  // For MapaStore::seguir_muestras, before the store loads.
  std::shared_ptr<SeguimientoMuestras> cadena() const { return cadena_; }

  // What the secret store gave for the installation's key.
  struct Clave {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool existe = false;  // there is one, readable or not
    bool nueva = false;   // made now: noted in the trail
    std::optional<std::string> error;
  };
  // How seals are signed from now on; before any seal.
  void usar_clave(const Clave& clave);
  bool firma_disponible() const { return sellador_.firma() == Sellador::Firma::con_clave; }

  // After the store has loaded: an unclean end of the previous run, then the start.
  void al_arrancar(std::string_view version, std::string_view modo);
  // The close's entry, then a seal: the last entries of a run.
  void al_cerrar();
  // A seal and its log line; nothing when the key cannot be read now (logged).
  std::optional<CabezasSelladas> sellar();
  // Called after each seal, on the sealing thread (the broker's anchor).
  void al_sellar(std::function<void(const CabezasSelladas&)> aviso) { al_sellar_ = std::move(aviso); }

  // Starts the check; `al_terminar` runs on its thread with the result. A
  // failed check is logged and noted in the trail.
  void verificar_en_segundo_plano(std::function<void(const ResultadoVerificacion&)> al_terminar = {});
  // The last check's result, if one has finished.
  std::optional<ResultadoVerificacion> ultima_verificacion() const;
  void parar();

 private:
  LogFn log_;
  std::shared_ptr<RegistroAuditoria> registro_;
  std::shared_ptr<SeguimientoMuestras> cadena_;
  Sellador sellador_;
  std::vector<std::uint8_t> clave_;
  std::function<void(const CabezasSelladas&)> al_sellar_;

  mutable std::mutex mutex_;
  std::optional<ResultadoVerificacion> verificacion_;
  std::atomic<bool> cancelar_{false};
  std::thread hilo_;
};

}  // namespace tarnel
