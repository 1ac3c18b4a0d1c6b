#pragma once
// A device store with the audit chain attached, as the program wires it, on a
// database in a temporary folder; and its check.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "audit/CadenaBloques.h"
#include "audit/RegistroAuditoria.h"
#include "audit/VerificacionRegistro.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"

namespace tarnel::test {

inline AutorAuditoria autor_prueba() { return {"ana", "Ana Pérez", "sala-frio"}; }

struct RegistroPrueba {
  explicit RegistroPrueba(std::filesystem::path bd)
      : reloj(std::make_shared<ManualClock>()),
        registro(std::make_shared<RegistroAuditoria>(std::move(bd), autor_prueba(), reloj)) {}

  // A store on the database, chained, loaded.
  std::unique_ptr<MapaStore> abrir() const {
    auto store = std::make_unique<MapaStore>(registro->ruta_bd());
    store->seguir_muestras(std::make_shared<CadenaBloques>(registro));
    store->cargar();
    return store;
  }

  // The check's lines (the first says whether the record is intact).
  std::vector<std::string> verificar(const OpcionesVerificacion& opciones = {}) const {
    const auto r = verificar_registro(registro->ruta_bd(), opciones);
    return r ? r->lineas() : std::vector<std::string>{"cancelada"};
  }
  std::string primera_linea(const OpcionesVerificacion& opciones = {}) const { return verificar(opciones).front(); }

  // Runs SQL as someone editing the file by hand would, past the triggers.
  void editar(const std::string& sql) const {
    SQLite::Database bd(registro->ruta_bd(), SQLite::OPEN_READWRITE, 30000);
    bd.exec("DROP TRIGGER IF EXISTS auditoria_sin_cambios; DROP TRIGGER IF EXISTS auditoria_sin_borrados; "
            "DROP TRIGGER IF EXISTS cadena_bloques_sin_cambios; DROP TRIGGER IF EXISTS cadena_bloques_sin_borrados;");
    bd.exec(sql);
  }

  std::int64_t contar(const std::string& sql) const {
    // Waits for a writer in another process, as the program's own connections do.
    SQLite::Database bd(registro->ruta_bd(), SQLite::OPEN_READONLY, 30000);
    return bd.execAndGet(sql).getInt64();
  }

  std::shared_ptr<ManualClock> reloj;
  std::shared_ptr<RegistroAuditoria> registro;
};

}  // namespace tarnel::test
