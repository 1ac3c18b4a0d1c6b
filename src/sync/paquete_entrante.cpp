/*
 * Decodes the front of a received packet. leer_cabecera has to accept it first, because
 * bytes_medida_cabecera does not verify the checksum; the measurement length then tells where the
 * data area starts.
 */
#include "sync/paquete_entrante.h"

#include "foundations/constants.h"

namespace tarnel {

std::optional<CabeceraPaquete> leer_cabecera(ByteView paquete) {
  // Length comes first: size() - 1 and the fixed offsets below rely on it.
  if (paquete.size() < LONGITUD_MINIMA_PAQUETE) {
    return std::nullopt;
  }
  if (xor_checksum(paquete, paquete.size() - 1) != paquete.back()) {
    return std::nullopt;
  }
  CabeceraPaquete cabecera;
  cabecera.comando = paquete[0];
  cabecera.mac = Mac::from_bytes(paquete.subspan(1, 6));
  cabecera.temperatura = from_signed(paquete.subspan(7, 2));
  return cabecera;
}

int bytes_medida_cabecera(ByteView paquete, int comando, const Configuracion* almacenada) {
  // A stored humidity logger settles it; any other stored type still lets the packet's own record
  // decide.
  if (almacenada != nullptr && almacenada->es_dispositivo_temp_hum()) {
    return TAM_DATO_TEMP_HUM;
  }
  constexpr std::size_t minimo_con_humedad = 7 + TAM_DATO_TEMP_HUM + TAM_CONFIGURACION + 1;
  if ((comando == ENVIAR_CONFIG_VINCULAR || comando == ENVIAR_CONFIG) && paquete.size() >= minimo_con_humedad) {
    // The record is tried where it lies after a 4-byte measurement, at 7 + 4 = 11. With a 2-byte
    // measurement the same packet has 46 bytes and fails the minimum of 48.
    constexpr std::size_t inicio = 7 + TAM_DATO_TEMP_HUM;
    Configuracion recibida;
    recibida.parse_bytes(paquete.subspan(inicio, paquete.size() - 1 - inicio));
    if (recibida.tiene_tipo_dispositivo_definido() && recibida.es_dispositivo_temp_hum()) {
      return TAM_DATO_TEMP_HUM;
    }
  }
  return TAM_DATO_TEMPERATURA;
}

std::optional<const char*> tipo_de_comando(int comando) {
  switch (comando) {
    case CMD_ACK:
      return "ACK";
    case ENVIAR_CONFIG_VINCULAR:
    case ENVIAR_CONFIG:
      return "Configuracion";
    case ENVIAR_DATOS:
      return "Datos";
    case ENVIAR_DATOS_RAPIDO:
      return "Datos rapidos";
    case ENVIAR_FIN_DATOS_RAPIDO:
      return "Fin de lote";
    default:
      return std::nullopt;
  }
}

}  // namespace tarnel
