#pragma once
// What the bot says: replies to the commands, the help and the status texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel {

class Dispositivo;

inline constexpr std::string_view TEXTO_ALTA_COMPLETADA =
    "Alta completada. A partir de ahora recibiras avisos y alertas de Tarnel.";
inline constexpr std::string_view TEXTO_YA_DADO_DE_ALTA = "Ya estabas dado de alta para recibir avisos.";
inline constexpr std::string_view TEXTO_BAJA_COMPLETADA =
    "Baja completada. Ya no recibiras avisos automaticos de Tarnel.";
inline constexpr std::string_view TEXTO_NO_DADO_DE_ALTA = "No estabas dado de alta para recibir avisos.";
inline constexpr std::string_view TEXTO_SIN_DISPOSITIVOS = "No hay dispositivos Tarnel registrados en el software.";
// Answer to "/avisos" without the right code, and to "/estado" from a chat that is not subscribed.
inline constexpr std::string_view TEXTO_PIDE_CODIGO =
    "Para recibir avisos escribe /avisos seguido del código que muestra Tarnel en «Configurar Telegram».";
inline constexpr std::string_view TEXTO_TOKEN_NO_ESTABLECIDO = "El token no se ha establecido";
inline constexpr std::string_view NOMBRE_USUARIO_POR_DEFECTO = "Usuario";
// The inline button under each alarm about an excursion, and what it carries ("reconocer:{n}").
inline constexpr std::string_view TEXTO_BOTON_RECONOCER = "Reconocer";
inline constexpr std::string_view DATOS_BOTON_RECONOCER = "reconocer:";
inline constexpr std::string_view TEXTO_RECONOCIMIENTO_CANCELADO = "Reconocimiento cancelado.";
inline constexpr std::string_view TEXTO_NADA_QUE_CANCELAR = "No hay ningún reconocimiento que cancelar.";
inline constexpr std::string_view TEXTO_USO_RECONOCER =
    "Escribe /reconocer seguido del número de la excursión, y si quieres el comentario; /pendientes las lista.";
inline constexpr std::string_view TEXTO_SIN_EXCURSIONES_PENDIENTES = "No hay excursiones sin reconocer.";

// The lines of the help.
std::string texto_ayuda();
// "Escribe qué se ha hecho con la excursión nº {n} (o /cancelar)".
std::string texto_pide_comentario(std::int64_t numero);
// "No hay ninguna excursión nº {n}."
std::string texto_excursion_desconocida(std::int64_t numero);
// The "reply_markup" of a message about excursion `numero`: its "Reconocer" button.
std::string teclado_reconocer(std::int64_t numero);
// The four lines of one device's status; call it under the device lock.
std::string texto_estado(const Dispositivo& dispositivo);

}  // namespace tarnel
