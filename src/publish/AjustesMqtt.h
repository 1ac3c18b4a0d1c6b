#pragma once
// "mqtt.json" in the data folder: where the readings are published. Every key
// is optional; the password never is in the file, which names it in the
// platform's secret store as "tokenLocal.txt" names the bot token.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundations/thread_names.h"
#include "notify/RechazoAjuste.h"
#include "notify/SecretStore.h"

namespace tarnel {

inline constexpr const char* FICHERO_AJUSTES_MQTT = "mqtt.json";

struct AjustesMqtt {
  bool activado = false;
  std::string servidor = "localhost";
  int puerto = 1883;
  bool tls = false;
  // CA file for the broker's certificate; empty: the system's store.
  std::string ca;
  std::string usuario;
  // Held in memory only.
  std::string contrasena;
  std::string prefijo = "tarnel";
  std::string instancia;  // the host name when the file has none
  bool home_assistant = true;
  // Where Home Assistant looks for discovery configs.
  std::string discovery_prefijo = "homeassistant";
};

std::string nombre_equipo();

// The first setting that cannot be used, or nothing. Reading and saving both
// refuse what this refuses, so the dialog never saves a file MQTT would not start from.
std::optional<RechazoAjuste> validar_ajustes(const AjustesMqtt& ajustes);

class FicheroAjustesMqtt {
 public:
  FicheroAjustesMqtt(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos);

  // The defaults when the file is absent. Throws std::runtime_error (Spanish,
  // naming the file) when it is malformed, a setting cannot be used or the
  // password cannot be recovered. A key it does not know is logged and skipped.
  AjustesMqtt leer(const LogFn& log = {}) const;
  // Protects the password, then replaces the file. Throws std::runtime_error
  // for a setting that cannot be used or a file that cannot be written; the
  // file is then unchanged.
  void escribir(const AjustesMqtt& ajustes) const;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel
