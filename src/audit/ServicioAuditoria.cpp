/*
 * Ties the audit trail to the program's run: it notes starts and closes, seals the chains and
 * checks the record on a second thread. usar_clave chooses how later seals are signed and keeps
 * the key for the check. al_arrancar looks for a run that never closed before noting the new one,
 * and al_cerrar notes the close before sealing it. The check reports through the log, a result
 * guarded by a mutex and an optional callback.
 */
#include "audit/ServicioAuditoria.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "audit/CadenaBloques.h"
#include "audit/DetalleAuditoria.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

// The program's own entry that came last: "inicio" without a "cierre" after
// it means the previous run ended without its close.
std::optional<EntradaAuditoria> ultima_de_la_vida(const RegistroAuditoria& registro) {
  // Needs the audit table to exist already: preparing the statement throws without it.
  SQLite::Database bd = abrir_solo_lectura(registro.ruta_bd());
  SQLite::Statement s(bd, std::string("SELECT ") + COLUMNAS_ENTRADA +
                              " FROM auditoria WHERE accion IN ('inicio', 'cierre') ORDER BY id DESC LIMIT 1");
  if (!s.executeStep()) {
    return std::nullopt;
  }
  return leer_entrada(s);
}

}  // namespace

// The registry is built first because the chain and the sealer share it. Until usar_clave is
// called, seals are unsigned.
ServicioAuditoria::ServicioAuditoria(const std::filesystem::path& ruta_bd, LogFn log, AutorAuditoria autor,
                                     std::shared_ptr<Clock> reloj)
    : log_(std::move(log)),
      registro_(std::make_shared<RegistroAuditoria>(ruta_bd, std::move(autor), std::move(reloj))),
      cadena_(std::make_shared<CadenaBloques>(registro_)),
      sellador_(registro_, Sellador::Firma::sin_almacen) {}

// The check's thread uses this object, and destroying a joinable std::thread ends the program, so
// it is joined first.
ServicioAuditoria::~ServicioAuditoria() { parar(); }

void ServicioAuditoria::usar_clave(const Clave& clave) {
  if (clave.bytes) {
    clave_ = *clave.bytes;
    sellador_ = Sellador(registro_, Sellador::Firma::con_clave, clave_);
    if (clave.nueva) {
      // Noted before any seal made with this key, so the trail names the key ahead of its first
      // signature.
      sellador_.registrar_clave();
      log_("Clave de sellado creada y guardada en el almacén de secretos");
    }
    return;
  }
  const std::string motivo = clave.error.value_or("desconocido");
  if (clave.existe) {
    // Unsigned seals after the key's entry would read as forged.
    sellador_ = Sellador(registro_, Sellador::Firma::inaccesible);
    log_("Clave de sellado no disponible | " + motivo + " | no se sellará el registro hasta poder leerla");
  } else {
    sellador_ = Sellador(registro_, Sellador::Firma::sin_almacen);
    log_("Sin clave de sellado | " + motivo + " | los sellos irán sin firmar");
  }
}

void ServicioAuditoria::al_arrancar(std::string_view version, std::string_view modo) {
  // Must run before the new "inicio" is written, or that entry would be found as the newest one.
  // If the last two are "inicio" 1 and "cierre" 2, nothing is noted; if "inicio" 3 follows them
  // alone, the end is noted as abnormal with inicio = 3.
  if (const auto anterior = ultima_de_la_vida(*registro_); anterior && anterior->accion == accion_auditoria::INICIO) {
    registro_->anotar(accion_auditoria::FIN_ANOMALO, std::nullopt,
                      DetalleAuditoria()
                          .con("texto", "La ejecución anterior terminó sin cerrarse")
                          .con("inicio", anterior->id)
                          .con("hora_inicio", anterior->hora_local)
                          .json());
    log_("Fin anómalo de la ejecución anterior | iniciada el " + anterior->hora_local);
  }
  registro_->anotar(accion_auditoria::INICIO, std::nullopt,
                    DetalleAuditoria().con("version", version).con("modo", modo).json());
}

void ServicioAuditoria::al_cerrar() {
  registro_->anotar(accion_auditoria::CIERRE, std::nullopt, "");
  // Comes after the close's entry so that the sealed chain includes it.
  sellar();
}

std::optional<CabezasSelladas> ServicioAuditoria::sellar() {
  const auto sello = sellador_.sellar();
  if (!sello) {
    log_("Sello del registro no hecho | la clave de sellado no se puede leer");
    return std::nullopt;
  }
  log_(linea_cabezas(sello->auditoria, sello->dispositivos));
  // Runs once the seal is committed, so the callback sees a seal that is already stored.
  if (al_sellar_) {
    al_sellar_(*sello);
  }
  return sello;
}

void ServicioAuditoria::verificar_en_segundo_plano(std::function<void(const ResultadoVerificacion&)> al_terminar) {
  // Ends an earlier check first: assigning to a thread that is still joinable would terminate the
  // program. The flag is cleared afterwards because parar() sets it.
  parar();
  cancelar_ = false;
  hilo_ = start_named_thread("TarnelVerificacion", [this, al_terminar = std::move(al_terminar)] {
    OpcionesVerificacion opciones;
    if (!clave_.empty()) {
      opciones.clave = clave_;
    } else {
      opciones.sin_clave = "no hay clave de sellado a mano";
    }
    opciones.cancelado = [this] { return cancelar_.load(); };
    std::optional<ResultadoVerificacion> r;
    try {
      // An exception leaving a thread's function would end the program, so it is logged here. The
      // earlier result then stays and `al_terminar` is not called.
      r = verificar_registro(registro_->ruta_bd(), opciones);
    } catch (const std::exception& e) {
      log_(std::string("Verificación del registro no hecha | ") + e.what());
      return;
    }
    if (!r) {
      return;  // cancelled by the close
    }
    for (const auto& linea : r->lineas()) {
      log_("Verificación del registro | " + linea);
    }
    if (!r->integro()) {
      // Failing to write this entry does not lose the result, which is still kept and handed over
      // below.
      try {
        registro_->anotar(accion_auditoria::VERIFICACION, std::nullopt,
                          DetalleAuditoria().con("texto", *r->fallo).json());
      } catch (const std::exception& e) {
        log_(std::string("No se pudo anotar la verificación en el registro de auditoría | ") + e.what());
      }
    }
    {
      // Held just for the copy. The callback runs unlocked, so it may call ultima_verificacion();
      // it must not call parar(), as a thread cannot join itself.
      const std::lock_guard lock(mutex_);
      verificacion_ = *r;
    }
    if (al_terminar) {
      al_terminar(*r);
    }
  });
}

std::optional<ResultadoVerificacion> ServicioAuditoria::ultima_verificacion() const {
  const std::lock_guard lock(mutex_);
  return verificacion_;
}

// May be called repeatedly or with no check started. It blocks until the running check notices the
// flag or finishes.
void ServicioAuditoria::parar() {
  cancelar_ = true;
  if (hilo_.joinable()) {
    hilo_.join();
  }
}

}  // namespace tarnel
