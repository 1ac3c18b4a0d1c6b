/*
 * Keeps the one session slot: reservar claims it until the logger's ACK, asignar sets just the
 * holder, and liberar empties it. None of these checks who held it before, so a caller must ask
 * reservada_para_otro first, under the same lock.
 */
#include "sync/SesionSincronizacion.h"

namespace tarnel {

bool SesionSincronizacion::reservada_para_otro(const Mac& mac) const {
  // False for a free session too, so the holder's own repeated packets pass.
  return mac_sincronizando_.has_value() && *mac_sincronizando_ != mac;
}

void SesionSincronizacion::reservar(const Mac& mac, double ahora) {
  asignar(mac);
  // A download that was running starts over from the ACK: no batch is awaited any more.
  salir_modo_rapido();
  ptr_dato_solicitado = -1;
  reintentos_solicitud_datos = 0;
  instante_solicitud_datos = ahora;
}

void SesionSincronizacion::asignar(const Mac& mac) {
  // Holder before flag, and the reverse in liberar: the flag, readable without the lock, is true
  // only while a holder is set.
  mac_sincronizando_ = mac;
  b_sincronizando_ = true;
}

void SesionSincronizacion::salir_modo_rapido() {
  modo_solicitud_rapida = false;
  identificador_lote_actual = 0;
  max_paquetes_lote_actual = 0;
}

void SesionSincronizacion::liberar() {
  b_sincronizando_ = false;
  mac_sincronizando_.reset();
  salir_modo_rapido();
  ptr_dato_solicitado = -1;
  instante_solicitud_datos = 0;
  reintentos_solicitud_datos = 0;
}

SesionSincronizacion::Foto SesionSincronizacion::foto() const {
  Foto f;
  f.b_sincronizando = b_sincronizando_.load();
  f.mac_sincronizando = mac_sincronizando_;
  f.ptr_dato_solicitado = ptr_dato_solicitado;
  f.instante_solicitud_datos = instante_solicitud_datos;
  f.reintentos_solicitud_datos = reintentos_solicitud_datos;
  f.modo_solicitud_rapida = modo_solicitud_rapida.load();
  f.identificador_lote_actual = identificador_lote_actual;
  f.max_paquetes_lote_actual = max_paquetes_lote_actual;
  return f;
}

}  // namespace tarnel
