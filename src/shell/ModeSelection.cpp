/*
 * Chooses the run mode: parse_args starts from the default that default_mode derives from the
 * variable's text, then lets a command-line argument override it. Help and bad arguments return
 * early with an exit status in the result, so the caller must look at exit before using modo.
 */
#include "shell/ModeSelection.h"
#include "foundations/cli_espanol.h"
#include "foundations/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

namespace tarnel {

std::string default_mode(std::optional<std::string_view> tarnel_modo) {
  std::string mode = ascii_lower(tarnel_modo.value_or("usuario"));
  return mode == "debug" ? mode : "usuario";
}

ModeChoice parse_args(int argc, const char* const* argv, std::optional<std::string_view> tarnel_modo) {
  ModeChoice choice{default_mode(tarnel_modo), std::nullopt};
  CLI::App app{"Aplicacion Tarnel", argc > 0 ? argv[0] : "tarnel"};
  cli::preparar_en_espanol(app);
  std::string argument;
  app.add_option("modo", argument, "usuario oculta lecturas y log; debug muestra toda la informacion")
      ->type_name("usuario|debug")
      ->check(cli::uno_de({"usuario", "debug"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    choice.exit = 0;
    return choice;
  } catch (const CLI::ParseError& error) {
    std::cerr << app.help() << cli::mensaje_error(error, app) << '\n';
    choice.exit = 2;
    return choice;
  }
  // Empty means that no argument was given, so the default stays.
  if (!argument.empty()) {
    choice.modo = argument;
  }
  return choice;
}

}  // namespace tarnel
