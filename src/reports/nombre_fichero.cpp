/*
 * Turns a device's name into a usable file name: characters are replaced first, then trailing dots
 * and blanks are trimmed, and a fallback is returned when nothing usable is left. The overload
 * with the registered list builds on the plain one and appends the identifier when an earlier
 * device already has that name.
 */
#include "reports/nombre_fichero.h"

#include "foundations/text.h"

namespace tarnel {

namespace {

constexpr std::string_view PROHIBIDOS = "<>:\"/\\|?*";

bool prohibido(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test below
  // 0x20, turning accented letters into underscores.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || PROHIBIDOS.find(c) != std::string_view::npos;
}

}  // namespace

std::string nombre_fichero_seguro(std::string_view nombre, std::string_view respaldo) {
  std::string out;
  out.reserve(nombre.size());
  for (const char c : nombre) {
    out.push_back(prohibido(c) ? '_' : c);
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
    out.pop_back();
  }
  if (out.empty() || out == "." || out == "..") {
    return std::string(respaldo);
  }
  return out;
}

std::string nombre_base_exportacion(const Dispositivo& device) {
  const std::string decimal = device.get_mac().to_decimal_string();
  const std::string nombre = device.configuracion.get_nombre();
  return nombre_fichero_seguro(nombre.empty() ? decimal : nombre, decimal);
}

std::string nombre_base_exportacion(const Dispositivo& device,
                                    std::span<const std::shared_ptr<Dispositivo>> registrados) {
  std::string propio = nombre_base_exportacion(device);
  const std::string clave = ascii_lower(propio);
  for (const auto& otro : registrados) {
    if (!otro || otro.get() == &device || otro->get_mac() == device.get_mac()) {
      break;  // only the devices before it count
    }
    if (ascii_lower(nombre_base_exportacion(*otro)) == clave) {
      return propio + " (" + device.get_mac().to_decimal_string() + ")";
    }
  }
  return propio;
}

}  // namespace tarnel
