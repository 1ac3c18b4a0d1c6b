/*
 * Identifies who is acting and on which machine, from the password database and the host name. The
 * effective user's entry comes first, and the environment is consulted only when it gives no user
 * name. User and machine end up as a fixed word if every source fails, but the full name may stay
 * empty.
 */
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "audit/AutorAuditoria.h"
#include "foundations/environment.h"

namespace tarnel {

namespace {

constexpr const char* DESCONOCIDO = "desconocido";

}  // namespace

AutorAuditoria autor_del_sistema() {
  AutorAuditoria autor;
  passwd entrada{};
  passwd* encontrada = nullptr;
  std::vector<char> memoria(16384);
  // getpwuid_r also returns 0 when the user has no entry, so the result pointer must be tested as
  // well.
  if (getpwuid_r(geteuid(), &entrada, memoria.data(), memoria.size(), &encontrada) == 0 && encontrada != nullptr) {
    autor.usuario = entrada.pw_name != nullptr ? entrada.pw_name : "";
    // The GECOS field: the full name, then office and telephones after commas.
    const std::string gecos = entrada.pw_gecos != nullptr ? entrada.pw_gecos : "";
    autor.nombre_completo = gecos.substr(0, gecos.find(','));
  }
  if (autor.usuario.empty()) {
    autor.usuario = environment_text("USER").value_or(environment_text("LOGNAME").value_or(DESCONOCIDO));
  }
  std::array<char, 256> equipo{};
  // One byte is held back so that the zeroed array stays terminated even if the name is cut.
  if (gethostname(equipo.data(), equipo.size() - 1) == 0 && equipo[0] != '\0') {
    autor.equipo = equipo.data();
  } else {
    autor.equipo = DESCONOCIDO;
  }
  return autor;
}

}  // namespace tarnel
