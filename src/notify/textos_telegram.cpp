/*
 * Builds the bot's help and device status replies as newline-separated text; the status inserts
 * the device's texts unchanged, so an empty one leaves its label with nothing after it.
 */
#include "notify/textos_telegram.h"

#include "model/Dispositivo.h"

namespace tarnel {

std::string texto_ayuda() {
  return "Comandos disponibles:\n"
         "/avisos CÓDIGO - Activar avisos y alertas\n"
         "/baja - Desactivar avisos automaticos\n"
         "/estado - Consultar el estado";
}

std::string texto_estado(const Dispositivo& dispositivo) {
  return "Dispositivo: " + dispositivo.configuracion.get_nombre() + "\n" +
         "Ultima sincronizacion: " + dispositivo.ultima_sincro + "\n" +
         "Lectura: " + dispositivo.get_ultima_lectura() + "\n" +
         "Bateria: " + std::to_string(dispositivo.configuracion.get_porcentaje_bateria()) + "%";
}

}  // namespace tarnel
