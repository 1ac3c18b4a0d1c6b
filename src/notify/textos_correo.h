#pragma once
// What the e-mails say: the subject of an alarm, its body, the test message
// of the settings dialog and the dialog's answer to it.

#include <cstddef>
#include <string>
#include <string_view>

#include "notify/AjustesCorreo.h"
#include "notify/ClienteSmtp.h"

namespace tarnel {

inline constexpr std::size_t CARACTERES_ASUNTO = 70;

// "[Tarnel] {first line of `texto`, cut at 70 characters}" (characters, not bytes).
std::string asunto_aviso(std::string_view texto);
// The alarm's whole text, then the device's state after a blank line when there is one.
std::string cuerpo_aviso(std::string_view texto, std::string_view estado);

inline constexpr std::string_view ASUNTO_PRUEBA = "[Tarnel] Correo de prueba";
std::string cuerpo_prueba(std::string_view equipo);

// "Correo enviado a {destinatarios}" when every address took it, else the
// reason in Spanish (a refused address named with the server's answer).
struct RespuestaPrueba {
  bool enviado = false;
  std::string texto;
};
RespuestaPrueba respuesta_prueba(const ResultadoSmtp& resultado);

// "a, b, c".
std::string lista_direcciones(const std::vector<std::string>& direcciones);

}  // namespace tarnel
