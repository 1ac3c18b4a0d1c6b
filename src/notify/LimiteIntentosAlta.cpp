/*
 * Counts wrong codes per chat in a window that opens at the first failure and does not slide; an
 * expired count is dropped before it is used.
 */
#include "notify/LimiteIntentosAlta.h"

namespace tarnel {

void LimiteIntentosAlta::caducar(std::int64_t chat, double ahora) {
  const auto it = cuentas_.find(chat);
  if (it != cuentas_.end() && ahora - it->second.desde >= VENTANA_SEGUNDOS) {
    cuentas_.erase(it);
  }
}

bool LimiteIntentosAlta::bloqueado(std::int64_t chat, double ahora) {
  caducar(chat, ahora);
  const auto it = cuentas_.find(chat);
  return it != cuentas_.end() && it->second.fallos >= MAXIMO_FALLOS;
}

bool LimiteIntentosAlta::fallo(std::int64_t chat, double ahora) {
  caducar(chat, ahora);
  Cuenta& cuenta = cuentas_.try_emplace(chat, Cuenta{ahora, 0}).first->second;
  // Equality makes only the fifth failure return true; a sixth returns false.
  return ++cuenta.fallos == MAXIMO_FALLOS;
}

void LimiteIntentosAlta::acierto(std::int64_t chat) { cuentas_.erase(chat); }

}  // namespace tarnel
