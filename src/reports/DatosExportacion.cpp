/*
 * Takes from a device what an export needs and finds or makes the folder it goes to. The two steps
 * are independent: tomar() gathers samples, names and thresholds into one value, and
 * preparar_carpeta_exportacion() settles the destination or throws.
 */
#include "reports/DatosExportacion.h"

#include <stdexcept>
#include <system_error>

#include "foundations/folders.h"
#include "reports/muestras_exportables.h"
#include "reports/nombre_fichero.h"

namespace tarnel {

DatosExportacion DatosExportacion::tomar(Dispositivo& device, std::recursive_mutex* bloqueo,
                                         std::span<const std::shared_ptr<Dispositivo>> registrados) {
  // Declared without a mutex, so a null `bloqueo` means no locking; otherwise it is held until
  // return, keeping all the fields from one state of the device.
  std::unique_lock<std::recursive_mutex> lock;
  if (bloqueo != nullptr) {
    lock = std::unique_lock(*bloqueo);
  }
  DatosExportacion out;
  out.muestras = _preparar_muestras_exportables(device);
  out.nombre_base = nombre_base_exportacion(device, registrados);
  out.nombre = device.configuracion.get_nombre();
  out.identificador = device.get_mac().to_decimal_string();
  out.con_humedad = _hay_datos_con_humedad(device);
  out.umbral_alta = device.configuracion.umbral_alarma_temp_alta;
  out.umbral_baja = device.configuracion.umbral_alarma_temp_baja;
  return out;
}

std::filesystem::path preparar_carpeta_exportacion(std::optional<std::filesystem::path> carpeta) {
  std::filesystem::path destino = carpeta ? std::move(*carpeta) : documents_tarnel_dir();
  std::error_code ec;
  // A folder that already exists leaves `ec` clear, so is_directory() decides.
  std::filesystem::create_directories(destino, ec);
  if (ec || !std::filesystem::is_directory(destino)) {
    throw std::runtime_error("No se pudo crear la carpeta «" + path_text(destino) + "»: " +
                             (ec ? ec.message() : std::string("existe y no es una carpeta")));
  }
  return destino;
}

}  // namespace tarnel
