#pragma once
// The audit trail of an installation: an append-only, hash-chained table of
// who did what, when and why (`auditoria` in the device database). Anything
// in the program that changes a setting, a device or a record calls `anotar`
// with an action word, the device it concerns, a JSON detail (old and new
// values under "antes" and "despues", never a secret) and the reason the user
// gave. Nothing updates or deletes an entry.
//
// Each call opens its own connection and runs one immediate transaction (the
// database's write lock orders concurrent callers, in this process or
// another); it holds no lock of the program and calls nobody.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "audit/AutorAuditoria.h"
#include "audit/EntradaAuditoria.h"
#include "foundations/Clock.h"
#include "foundations/Mac.h"

namespace tarnel {

// The action words the program writes (other callers may add their own).
namespace accion_auditoria {
inline constexpr std::string_view INICIO = "inicio";
inline constexpr std::string_view CIERRE = "cierre";
inline constexpr std::string_view FIN_ANOMALO = "fin_anomalo";
inline constexpr std::string_view VINCULACION = "vinculacion";
inline constexpr std::string_view RELOJ = "reloj";
inline constexpr std::string_view NOMBRE = "nombre";
inline constexpr std::string_view UMBRALES = "umbrales";
inline constexpr std::string_view AJUSTES_ALARMA = "ajustes_alarma";
inline constexpr std::string_view BORRAR_MEMORIA = "borrar_memoria";
inline constexpr std::string_view MEMORIA_BORRADA = "memoria_borrada";
inline constexpr std::string_view ELIMINACION = "eliminacion";
inline constexpr std::string_view REIDENTIFICACION = "reidentificacion";
inline constexpr std::string_view TELEGRAM = "telegram";
inline constexpr std::string_view MQTT = "mqtt";
inline constexpr std::string_view CORREO = "correo";
inline constexpr std::string_view CHAT_ALTA = "chat_alta";
inline constexpr std::string_view CHAT_BAJA = "chat_baja";
inline constexpr std::string_view CHAT_ESCALADO = "chat_escalado";
inline constexpr std::string_view RECONOCIMIENTO = "reconocimiento";
inline constexpr std::string_view ESCALADO = "escalado";
inline constexpr std::string_view EXPORTACION = "exportacion";
inline constexpr std::string_view INFORME = "informe";
inline constexpr std::string_view MAPA_IMPORTADO = "mapa_importado";
inline constexpr std::string_view MAPA_APARTADO = "mapa_apartado";
inline constexpr std::string_view CADENA_INICIADA = "cadena_iniciada";
inline constexpr std::string_view CADENA_ROTA = "cadena_rota";
inline constexpr std::string_view VERIFICACION = "verificacion";
inline constexpr std::string_view SELLO = "sello";
inline constexpr std::string_view CLAVE_SELLADO = "clave_sellado";
inline constexpr std::string_view MOTIVO_OBLIGATORIO = "motivo_obligatorio";
}  // namespace accion_auditoria

// What the audit view asks for; every part optional.
struct FiltroAuditoria {
  std::optional<std::string> dispositivo;  // 12-digit identifier
  std::optional<std::int64_t> desde;       // UTC seconds, inclusive
  std::optional<std::int64_t> hasta;       // UTC seconds, exclusive
};

class RegistroAuditoria {
 public:
  explicit RegistroAuditoria(std::filesystem::path ruta_bd, AutorAuditoria autor = autor_del_sistema(),
                             std::shared_ptr<Clock> reloj = nullptr);

  // Creates the tables when missing (the database must exist).
  void crear_tablas() const;

  // Appends one entry and returns it as stored. Throws what SQLite throws;
  // nothing is written then.
  EntradaAuditoria anotar(std::string_view accion, const std::optional<Mac>& dispositivo, std::string detalle,
                          std::string motivo = {}) const;
  // The same inside the caller's (write) transaction.
  EntradaAuditoria anotar_en(SQLite::Database& bd, std::string_view accion, const std::optional<Mac>& dispositivo,
                             std::string detalle, std::string motivo = {}) const;

  // Oldest first.
  std::vector<EntradaAuditoria> leer(const FiltroAuditoria& filtro = {}) const;
  std::optional<EntradaAuditoria> ultima() const;
  // The newest entry with the action, if any.
  std::optional<EntradaAuditoria> ultima(std::string_view accion) const;

  // The setting `motivo_obligatorio` (default off): the dialogs that change
  // thresholds, erase or delete refuse an empty reason while it is on. It is
  // kept in the trail: its newest entry says what it is.
  bool motivo_obligatorio() const;
  // Changes it and notes the change, in one transaction.
  void fijar_motivo_obligatorio(bool obligatorio, std::string motivo = {}) const;

  const std::filesystem::path& ruta_bd() const { return ruta_; }
  const AutorAuditoria& autor() const { return autor_; }
  std::int64_t ahora() const;

 private:
  std::filesystem::path ruta_;
  AutorAuditoria autor_;
  std::shared_ptr<Clock> reloj_;
};

}  // namespace tarnel
