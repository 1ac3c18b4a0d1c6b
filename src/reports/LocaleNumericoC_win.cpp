#include "reports/LocaleNumericoC.h"

#include <clocale>
#include <locale.h>
#include <mutex>
#include <string>

namespace tarnel {

namespace {

// Where the C runtime has no per-thread locale (msvcrt.dll, which mingw-w64
// links by default, refuses _ENABLE_PER_THREAD_LOCALE), the switch is the
// process's: the first holder makes it, the last one undoes it, so that one
// export ending never gives another one still writing its commas back.
struct CambioGlobal {
  std::mutex mutex;
  int titulares = 0;
  std::string anterior;
};

CambioGlobal& cambio_global() {
  static CambioGlobal cambio;
  return cambio;
}

}  // namespace

struct LocaleNumericoC::Estado {
  bool por_hilo = false;
  int modo_anterior = 0;
  std::string numerico_anterior;
};

LocaleNumericoC::LocaleNumericoC() : estado_(std::make_unique<Estado>()) {
  // setlocale then changes only this thread's locale.
  estado_->modo_anterior = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  estado_->por_hilo = estado_->modo_anterior != -1;
  if (!estado_->por_hilo) {
    CambioGlobal& cambio = cambio_global();
    const std::lock_guard lock(cambio.mutex);
    if (cambio.titulares++ == 0) {
      const char* actual = std::setlocale(LC_NUMERIC, nullptr);
      cambio.anterior = actual != nullptr ? actual : "";
      std::setlocale(LC_NUMERIC, "C");
    }
    return;
  }
  if (const char* actual = std::setlocale(LC_NUMERIC, nullptr)) {
    estado_->numerico_anterior = actual;
  }
  std::setlocale(LC_NUMERIC, "C");
}

LocaleNumericoC::~LocaleNumericoC() {
  if (!estado_->por_hilo) {
    CambioGlobal& cambio = cambio_global();
    const std::lock_guard lock(cambio.mutex);
    if (--cambio.titulares == 0 && !cambio.anterior.empty()) {
      std::setlocale(LC_NUMERIC, cambio.anterior.c_str());
    }
    return;
  }
  if (!estado_->numerico_anterior.empty()) {
    std::setlocale(LC_NUMERIC, estado_->numerico_anterior.c_str());
  }
  _configthreadlocale(estado_->modo_anterior);
}

}  // namespace tarnel
