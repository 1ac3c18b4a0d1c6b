#pragma once
// The one-logger-at-a-time sync session: who holds it, which flash position is
// requested, when the current wait for an answer began and how often the
// pending request was repeated. Guarded by the SerialManager's _sync_lock;
// the two flags the window reads without that lock are atomic.

#include <atomic>
#include <cstdint>
#include <optional>

#include "foundations/Mac.h"

namespace tarnel {

class SesionSincronizacion {
 public:
  // A copy of the fields, for tests and diagnostics.
  struct Foto {
    bool b_sincronizando = false;
    std::optional<Mac> mac_sincronizando;
    std::int64_t ptr_dato_solicitado = -1;
    double instante_solicitud_datos = 0;
    int reintentos_solicitud_datos = 0;
    bool modo_solicitud_rapida = false;
    int identificador_lote_actual = 0;
    int max_paquetes_lote_actual = 0;
  };

  // -1 while the session waits for the logger's ACK.
  std::int64_t ptr_dato_solicitado = -1;
  // Monotonic seconds; 0 means that no wait is running.
  double instante_solicitud_datos = 0;
  int reintentos_solicitud_datos = 0;
  std::atomic<bool> modo_solicitud_rapida{false};
  int identificador_lote_actual = 0;
  int max_paquetes_lote_actual = 0;

  bool b_sincronizando() const { return b_sincronizando_.load(); }
  const std::optional<Mac>& mac_sincronizando() const { return mac_sincronizando_; }
  // Held by a logger other than `mac`.
  bool reservada_para_otro(const Mac& mac) const;
  bool es_de(const Mac& mac) const { return mac_sincronizando_ == mac; }

  // The session belongs to `mac`, waiting for its ACK from `ahora` on, with no
  // request pending (a fast batch awaited before is no longer).
  void reservar(const Mac& mac, double ahora);
  // Held by `mac` for a download (b_sincronizando and the holder set together).
  void asignar(const Mac& mac);
  // Leaves the fast batch protocol for the pending request.
  void salir_modo_rapido();
  // Back to free; every field to its initial value.
  void liberar();

  Foto foto() const;

 private:
  std::atomic<bool> b_sincronizando_{false};
  std::optional<Mac> mac_sincronizando_;
};

}  // namespace tarnel
