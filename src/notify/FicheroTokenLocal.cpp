/*
 * Reads and writes the bot line. `leer_campo` cuts the first line at its first blank and lets the
 * form of the second part decide: a field of this store is recovered, one of another store is
 * refused, and anything else is taken as a plain token. `leer` returns just the bot, while
 * `leer_y_proteger` also hands a plain token to `escribir`, which stores it protected.
 */
#include "notify/FicheroTokenLocal.h"

#include <stdexcept>
#include <system_error>

#include "foundations/lectura_fichero.h"
#include "foundations/text.h"
#include "notify/ficheros.h"
#include "notify/texto.h"

namespace tarnel {

FicheroTokenLocal::FicheroTokenLocal(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos)
    : ruta_(std::move(ruta)), secretos_(std::move(secretos)) {}

bool FicheroTokenLocal::existe() const {
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(ruta_, ec);
}

std::optional<Token> FicheroTokenLocal::leer() const { return leer_campo().first; }

FicheroTokenLocal::Lectura FicheroTokenLocal::leer_y_proteger() const {
  auto [bot, en_claro] = leer_campo();
  Lectura lectura{std::move(bot), en_claro, std::nullopt};
  if (lectura.bot && en_claro) {
    try {
      escribir(*lectura.bot);
    } catch (const std::exception& e) {
      lectura.error_al_proteger = e.what();
    }
  }
  return lectura;
}

std::pair<std::optional<Token>, bool> FicheroTokenLocal::leer_campo() const {
  const auto texto = leer_fichero(ruta_);
  if (!texto) {
    return {std::nullopt, false};
  }
  const std::string_view todo = *texto;
  // Without a newline, `find` gives npos and `substr` takes the whole text.
  const std::string_view linea = trim_blanks(todo.substr(0, todo.find('\n')));
  std::size_t corte = 0;
  while (corte < linea.size() && !is_blank(linea[corte])) {
    ++corte;
  }
  const std::string_view nombre = linea.substr(0, corte);
  const std::string_view campo = trim_blanks(linea.substr(corte));
  if (nombre.empty() || campo.empty()) {
    return {std::nullopt, false};
  }
  Token bot{std::string(nombre), std::string()};
  if (secretos_ && secretos_->reconoce(campo)) {
    bot.token = secretos_->recuperar(bot.name, campo);
    return {std::move(bot), false};
  }
  // Must come after the store's own check; without it, another system's protected text would be
  // returned as if it were the token.
  if (es_token_protegido(campo)) {
    throw std::runtime_error("El token de \"tokenLocal.txt\" está protegido por otro sistema y no se puede leer aquí.");
  }
  bot.token = std::string(campo);
  return {std::move(bot), true};
}

void FicheroTokenLocal::escribir(const Token& bot) const {
  // "mi bot" splits into two fields and is refused, because `leer_campo` would cut it at the blank
  // and read "bot" as part of the token field.
  const bool nombre_valido = !bot.name.empty() && campos(bot.name).size() == 1 && campos(bot.name)[0] == bot.name;
  if (!nombre_valido) {
    throw std::invalid_argument("El nombre del bot no es válido: no puede estar vacío ni contener espacios.");
  }
  if (!secretos_) {
    throw std::runtime_error("No hay un almacén seguro para el token de Telegram.");
  }
  const std::string protegido = secretos_->proteger(bot.name, bot.token);
  escribir_fichero(ruta_, bot.name + " " + protegido + "\n");
}

}  // namespace tarnel
