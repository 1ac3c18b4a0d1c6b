/*
 * Builds the Spanish texts of the e-mails from plain strings and turns the outcome of an SMTP
 * delivery into the answer shown for a test message. The functions keep no state, so they can be
 * called in any order.
 */
#include "notify/textos_correo.h"

namespace tarnel {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character; any other byte starts one.
bool continua_utf8(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::string asunto_aviso(std::string_view texto) {
  std::string_view linea = texto.substr(0, texto.find_first_of("\r\n"));
  std::size_t caracteres = 0;
  std::size_t fin = 0;
  while (fin < linea.size()) {
    // The count rises at the first byte of a character, so the cut falls just before character 71
    // and never inside one: a line of eighty "ñ" (160 bytes) is cut at byte 140.
    if (!continua_utf8(linea[fin]) && caracteres++ == CARACTERES_ASUNTO) {
      break;
    }
    ++fin;
  }
  return "[Tarnel] " + std::string(linea.substr(0, fin));
}

std::string cuerpo_aviso(std::string_view texto, std::string_view estado) {
  std::string cuerpo(texto);
  if (!estado.empty()) {
    cuerpo += "\n\n";
    cuerpo += estado;
  }
  return cuerpo;
}

std::string cuerpo_prueba(std::string_view equipo) {
  return "Este es un correo de prueba de Tarnel en " + std::string(equipo) +
         ".\nSi lo recibe, las alarmas y los informes llegarán a esta dirección.";
}

std::string lista_direcciones(const std::vector<std::string>& direcciones) {
  std::string salida;
  for (const auto& d : direcciones) {
    salida += (salida.empty() ? "" : ", ") + d;
  }
  return salida;
}

RespuestaPrueba respuesta_prueba(const ResultadoSmtp& r) {
  if (r.todo_entregado()) {
    return {true, "Correo enviado a " + lista_direcciones(r.entregados)};
  }
  // Refusals come first, then the reason for the addresses left pending, then those that did get
  // the message, so a partial delivery is still told in full although `enviado` is false.
  std::string texto;
  for (const auto& [direccion, respuesta] : r.rechazados) {
    texto += (texto.empty() ? "" : ". ") + std::string("El servidor rechazó a ") + direccion + " (" + respuesta + ")";
  }
  if (!r.pendientes.empty()) {
    texto += (texto.empty() ? "" : ". ") + r.motivo;
  }
  if (!r.entregados.empty()) {
    texto += ". Enviado a " + lista_direcciones(r.entregados);
  }
  return {false, texto};
}

}  // namespace tarnel
