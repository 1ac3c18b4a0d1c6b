#pragma once
// The command lines of the programs speak Spanish, as everything else does:
// usage and help labels, the help flag, the refusal of a value outside a
// list, and the text of every parse error. Header-only over CLI11, so that
// only the programs that parse a command line take it in.

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

namespace tarnel::cli {

// Before the first option is added: labels, option group and help flag.
inline void preparar_en_espanol(CLI::App& app) {
  auto formato = std::make_shared<CLI::Formatter>();
  for (const auto& [clave, texto] : std::vector<std::pair<const char*, const char*>>{{"Usage", "Uso"},
                                                                                    {"OPTIONS", "OPCIONES"},
                                                                                    {"Positionals", "Argumentos"},
                                                                                    {"REQUIRED", "OBLIGATORIO"},
                                                                                    {"Env", "Entorno"},
                                                                                    {"Needs", "Necesita"},
                                                                                    {"Excludes", "Excluye"}}) {
    formato->label(clave, texto);
  }
  app.formatter(std::move(formato));
  app.option_defaults()->group("Opciones");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
}

// Accepts exactly one of `valores`; anything else is refused in Spanish.
inline CLI::Validator uno_de(const std::vector<std::string>& valores) {
  return CLI::Validator(
      [valores](std::string& valor) -> std::string {
        for (const auto& v : valores) {
          if (v == valor) {
            return {};
          }
        }
        std::string admitidos;
        for (std::size_t i = 0; i < valores.size(); ++i) {
          admitidos += (i == 0 ? "" : i + 1 == valores.size() ? " o " : ", ") + valores[i];
        }
        return "«" + valor + "» (se admite " + admitidos + ")";
      },
      std::string());
}

// What the user reads for a parse error (not for --help).
inline std::string mensaje_error(const CLI::ParseError& error, const CLI::App& app) {
  const std::string texto = error.what();
  // CLI11 starts these with the option's name and a colon.
  const auto nombre = [&texto] { return texto.substr(0, texto.find(':')); };
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    std::string sobrantes;
    for (const auto& a : app.remaining()) {
      sobrantes += (sobrantes.empty() ? "" : " ") + a;
    }
    return "Argumento no reconocido: " + sobrantes;
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    return "Valor no válido para " + texto;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return "Falta el valor de " + nombre();
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    return "Falta " + texto.substr(0, texto.find(" is required"));
  }
  return "Línea de órdenes no válida: " + texto;
}

// The line that points at the help after an error.
inline std::string pista_ayuda() { return "Ejecuta con --help para ver las opciones."; }

}  // namespace tarnel::cli
