#pragma once
// "correo.json" in the data folder: the mail server that alarms, the daily
// summary and the monthly reports go through. Every key is optional; the
// password never is in the file, which names it in the platform's secret store
// as "mqtt.json" names the broker's.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/RechazoAjuste.h"
#include "notify/SecretStore.h"

namespace tarnel {

inline constexpr const char* FICHERO_AJUSTES_CORREO = "correo.json";

// How the connection to the server is protected: STARTTLS on a plain port
// (required, never dropped to clear text), TLS from the first byte ("smtps"),
// or nothing at all, only when chosen.
enum class SeguridadCorreo { starttls, tls, ninguna };

// "starttls", "tls", "ninguna".
std::string_view nombre_seguridad(SeguridadCorreo seguridad);
std::optional<SeguridadCorreo> seguridad_de_nombre(std::string_view nombre);

struct AjustesCorreo {
  bool activado = false;
  std::string servidor;
  int puerto = 587;
  SeguridadCorreo seguridad = SeguridadCorreo::starttls;
  // CA file (PEM) for the server's certificate; empty: the system's store.
  std::string ca;
  std::string usuario;
  // Held in memory only.
  std::string contrasena;
  std::string remitente;
  std::vector<std::string> destinatarios;
  // Where escalated alarms go, besides `destinatarios`.
  std::vector<std::string> escalado;
  // Local "HH:MM" of the daily summary; empty: none.
  std::string resumen_diario;
  bool informe_mensual = false;
};

// An address as SMTP and the headers carry it: "local@dominio", printable
// ASCII without blanks, quotes, brackets or separators, so that nothing in it
// can end a command or a header line.
bool es_direccion_valida(std::string_view direccion);
// "HH:MM" of a day: the minute after midnight, or nothing.
std::optional<int> minuto_del_dia(std::string_view hora);

// The one check of the settings, for the file's reading and the dialog's
// saving: the first setting that cannot be used (its key and the Spanish
// reason), or nothing.
std::optional<RechazoAjuste> validar_ajustes(const AjustesCorreo& ajustes);

class FicheroAjustesCorreo {
 public:
  FicheroAjustesCorreo(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos);

  // The defaults when the file is absent. Throws std::runtime_error (Spanish,
  // naming the file) when it is malformed or its password cannot be recovered.
  AjustesCorreo leer() const;
  // Refuses what `leer` would refuse, protects the password, then replaces
  // the file. Throws std::runtime_error; the file is then unchanged.
  void escribir(const AjustesCorreo& ajustes) const;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel
