#pragma once
// How many wrong subscription codes a chat may send: after 5 within an hour,
// its further attempts are ignored until that hour has passed. Kept in memory
// only, so a restart forgets it. Used from the polling thread alone.

#include <cstdint>
#include <map>

namespace tarnel {

class LimiteIntentosAlta {
 public:
  static constexpr int MAXIMO_FALLOS = 5;
  static constexpr double VENTANA_SEGUNDOS = 3600.0;

  // True while the chat's attempts are ignored, `ahora` in monotonic seconds.
  bool bloqueado(std::int64_t chat, double ahora);
  // A wrong code from the chat. True when this one reaches the limit.
  bool fallo(std::int64_t chat, double ahora);
  // A right code: the chat's count starts again.
  void acierto(std::int64_t chat);

 private:
  struct Cuenta {
    double desde = 0.0;  // first failure of the window
    int fallos = 0;
  };
  void caducar(std::int64_t chat, double ahora);

  std::map<std::int64_t, Cuenta> cuentas_;
};

}  // namespace tarnel
