/*
 * Passes each alarm to the channels in the order they were added, on the caller's thread, so a
 * slow channel delays those after it.
 */
#include "notify/DifusorAvisos.h"

#include <exception>

namespace tarnel {

std::string_view nombre_tipo_aviso(TipoAviso tipo) {
  switch (tipo) {
    case TipoAviso::temperatura:
      return "temperatura";
    case TipoAviso::bateria:
      return "bateria";
    case TipoAviso::inactividad:
      return "inactividad";
    case TipoAviso::sincronizacion_reanudada:
      return "reanudacion";
    case TipoAviso::normalizada:
      return "normalizada";
    case TipoAviso::excursion:
      return "excursion";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "aviso";
}

// An empty `log` becomes a function that does nothing, so `enviar` calls `_log` without a test.
DifusorAvisos::DifusorAvisos(LogFn log) : _log(log ? std::move(log) : LogFn([](const std::string &) {})) {}

void DifusorAvisos::anadir_canal(std::string nombre, Canal canal) {
  _canales.emplace_back(std::move(nombre), std::move(canal));
}

void DifusorAvisos::enviar(const Aviso &aviso) const {
  for (const auto &[nombre, canal] : _canales) {
    try {
      canal(aviso);
    } catch (const std::exception &e) {
      _log("Error enviando aviso | " + nombre + " | " + e.what());
    }
  }
}

}  // namespace tarnel
