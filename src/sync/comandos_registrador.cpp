/*
 * Builds every packet in three steps: cabecera writes command and identifier, the builder appends
 * its fields, cerrar adds the checksum. Nothing may be appended after cerrar, or the checksum
 * would no longer be the last byte.
 */
#include "sync/comandos_registrador.h"

#include "foundations/constants.h"

namespace tarnel {

namespace {

Bytes cabecera(std::uint8_t comando, const Mac& mac) {
  Bytes paquete;
  // Room for the longest packet, the configuration: 1 + 6 + 36 + 1 bytes.
  paquete.reserve(44);
  paquete.push_back(comando);
  paquete.insert(paquete.end(), mac.data().begin(), mac.data().end());
  return paquete;
}

Bytes cerrar(Bytes paquete) {
  // Computed before the packet grows, so the checksum does not cover itself.
  paquete.push_back(xor_checksum(paquete));
  return paquete;
}

}  // namespace

Bytes paquete_timestamp(const Mac& mac, std::int64_t unix_segundos) {
  Bytes p = cabecera(RECIBIR_TIMESTAMP, mac);
  append_dword(p, unix_segundos);
  return cerrar(std::move(p));
}

Bytes paquete_configuracion(const Mac& mac, const Configuracion& configuracion) {
  Bytes p = cabecera(RECIBIR_CONFIG_ACTUALIZAR, mac);
  const Bytes registro = configuracion.get_bytes();
  p.insert(p.end(), registro.begin(), registro.end());
  return cerrar(std::move(p));
}

Bytes paquete_borrar_flash(const Mac& mac) {
  Bytes p = cabecera(RECIBIR_BORRA_FLASH, mac);
  p.insert(p.end(), 12, 0);
  return cerrar(std::move(p));
}

Bytes paquete_solicitud_datos(const Mac& mac, std::int64_t ptr) {
  Bytes p = cabecera(RECIBIR_DAME_DATOS, mac);
  append_dword(p, ptr);
  return cerrar(std::move(p));
}

Bytes paquete_solicitud_lote_rapido(const Mac& mac, std::int64_t ptr, std::int64_t fin, int identificador,
                                    int paquetes) {
  Bytes p = cabecera(RECIBIR_DAME_DATOS_RAPIDO, mac);
  append_dword(p, ptr);
  append_dword(p, fin);
  // Identifier and packet count travel as one byte each, so neither may exceed 255.
  p.push_back(to_byte(identificador, 0));
  p.push_back(to_byte(paquetes, 0));
  return cerrar(std::move(p));
}

ByteView campos_de(const Bytes& paquete) {
  // Below two bytes, size() - 2 would wrap around. The result is a view, so `paquete` must outlive
  // it.
  if (paquete.size() < 2) {
    return {};
  }
  return ByteView(paquete).subspan(1, paquete.size() - 2);
}

}  // namespace tarnel
