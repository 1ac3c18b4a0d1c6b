#include "storage/ComprobacionBd.h"

#include <sqlite3.h>

#include <utility>

#include <SQLiteCpp/Statement.h>

#include "foundations/folders.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

// Problems listed at most: the first ones say enough, and a badly damaged
// file could list one per page.
constexpr int PROBLEMAS_MAXIMOS = 20;
// Virtual-machine steps between looks at the cancellation.
constexpr int PASOS_ENTRE_CONSULTAS = 1000;

// A nonzero return makes SQLite abandon the running statement with an error, which reaches
// comprobar_bd as an exception.
int interrumpir_si_cancelado(void* cancelado) {
  return static_cast<const std::atomic<bool>*>(cancelado)->load() ? 1 : 0;
}

}  // namespace

std::string ResultadoComprobacionBd::linea() const {
  if (error) {
    return "no se pudo comprobar: " + *error;
  }
  if (problemas.empty()) {
    return "correcta";
  }
  // Three problems give "dañada: {the first} (y 2 problemas más)".
  std::string texto = "dañada: " + problemas.front();
  if (problemas.size() > 1) {
    texto += " (y " + std::to_string(problemas.size() - 1) + " problemas más)";
  }
  return texto;
}

std::optional<ResultadoComprobacionBd> comprobar_bd(const std::filesystem::path& ruta,
                                                    const std::atomic<bool>& cancelado) {
  ResultadoComprobacionBd resultado;
  try {
    SQLite::Database bd = abrir_solo_lectura(ruta);
    // The handler only reads the flag; the engine calls it on this thread.
    sqlite3_progress_handler(bd.getHandle(), PASOS_ENTRE_CONSULTAS, interrumpir_si_cancelado,
                             const_cast<std::atomic<bool>*>(&cancelado));
    SQLite::Statement consulta(bd, "PRAGMA quick_check(" + std::to_string(PROBLEMAS_MAXIMOS) + ")");
    while (consulta.executeStep()) {
      std::string fila = consulta.getColumn(0).getString();
      // A sound file yields the single row "ok"; otherwise each row describes a problem.
      if (fila != "ok") {
        resultado.problemas.push_back(std::move(fila));
      }
    }
  } catch (const SQLite::Exception& e) {
    // Looked at before the error code, since an interrupted statement would otherwise count as a
    // check that failed.
    if (cancelado.load()) {
      return std::nullopt;
    }
    // A file too damaged to be walked says so in its error.
    if ((e.getErrorCode() & 0xFF) == SQLITE_CORRUPT || (e.getErrorCode() & 0xFF) == SQLITE_NOTADB) {
      resultado.problemas.emplace_back(e.what());
    } else {
      resultado.error = e.what();
    }
  }
  if (cancelado.load()) {
    return std::nullopt;
  }
  return resultado;
}

ComprobacionBd::ComprobacionBd(std::filesystem::path ruta_bd, LogFn log)
    : ruta_bd_(std::move(ruta_bd)), log_(log ? std::move(log) : LogFn([](const std::string&) {})) {}

ComprobacionBd::~ComprobacionBd() { parar(); }

void ComprobacionBd::iniciar() {
  // An earlier run is joined first: assigning to a std::thread that is still joinable ends the
  // program, and clearing cancelar_ before the join could let the old run miss its cancellation.
  parar();
  cancelar_ = false;
  hilo_ = start_named_thread("TarnelComprobacionBd", [this] {
    auto r = comprobar_bd(ruta_bd_, cancelar_);
    if (!r) {
      return;  // cancelled by the close
    }
    if (r->correcta()) {
      log_("Comprobación de la base de datos | correcta");
    } else if (r->error) {
      log_("Comprobación de la base de datos no hecha | " + *r->error);
    } else {
      log_("La base de datos está dañada: " + path_text(ruta_bd_) + " | quick_check: " + r->problemas.front() +
           (r->problemas.size() > 1 ? " | problemas=" + std::to_string(r->problemas.size()) : std::string()));
    }
    const std::lock_guard lock(mutex_);
    resultado_ = std::move(*r);
  });
}

std::optional<ResultadoComprobacionBd> ComprobacionBd::resultado() const {
  const std::lock_guard lock(mutex_);
  return resultado_;
}

void ComprobacionBd::parar() {
  cancelar_ = true;
  if (hilo_.joinable()) {
    hilo_.join();
  }
}

}  // namespace tarnel
