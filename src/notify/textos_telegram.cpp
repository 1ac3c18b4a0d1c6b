/*
 * Composes the bot's replies that depend on a number or a device, and the JSON of the button under
 * an alarm.
 */
#include "notify/textos_telegram.h"

#include "model/Dispositivo.h"

namespace tarnel {

std::string texto_ayuda() {
  return "Comandos disponibles:\n"
         "/avisos CÓDIGO - Activar avisos y alertas\n"
         "/baja - Desactivar avisos automaticos\n"
         "/estado - Consultar el estado\n"
         "/pendientes - Excursiones sin reconocer\n"
         "/reconocer N - Reconocer la excursión nº N";
}

std::string texto_pide_comentario(std::int64_t numero) {
  return "Escribe qué se ha hecho con la excursión nº " + std::to_string(numero) + " (o /cancelar)";
}

std::string texto_excursion_desconocida(std::int64_t numero) {
  return "No hay ninguna excursión nº " + std::to_string(numero) + ".";
}

// For 12 it gives {"inline_keyboard":[[{"text":"Reconocer","callback_data":"reconocer:12"}]]}.
// Nothing is escaped, so the two constants must stay free of quotes and backslashes. Telegram
// takes at most 64 bytes of callback data; the prefix and the longest number need 30.
std::string teclado_reconocer(std::int64_t numero) {
  return R"({"inline_keyboard":[[{"text":")" + std::string(TEXTO_BOTON_RECONOCER) + R"(","callback_data":")" +
         std::string(DATOS_BOTON_RECONOCER) + std::to_string(numero) + R"("}]]})";
}

// Reads several fields of the device in turn, so a change between them would mix two states in one
// text.
std::string texto_estado(const Dispositivo& dispositivo) {
  return "Dispositivo: " + dispositivo.configuracion.get_nombre() + "\n" +
         "Ultima sincronizacion: " + dispositivo.ultima_sincro + "\n" +
         "Lectura: " + dispositivo.get_ultima_lectura() + "\n" +
         "Bateria: " + std::to_string(dispositivo.configuracion.get_porcentaje_bateria()) + "%";
}

}  // namespace tarnel
