#pragma once
// "mqtt.json" in the data folder: where the readings are published. Every key
// is optional; the password never is in the file, which names it in the
// platform's secret store as "tokenLocal.txt" names the bot token.

#include <filesystem>
#include <memory>
#include <string>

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
};

std::string nombre_equipo();

class FicheroAjustesMqtt {
 public:
  FicheroAjustesMqtt(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos);

  // The defaults when the file is absent. Throws std::runtime_error (Spanish,
  // naming the file) when it is malformed or its password cannot be recovered.
  AjustesMqtt leer() const;
  // Protects the password, then replaces the file. Throws std::runtime_error;
  // the file is then unchanged.
  void escribir(const AjustesMqtt& ajustes) const;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel
