#include "reports/LocaleNumericoC.h"

#include <clocale>
#include <locale.h>
#include <string>

namespace tarnel {

struct LocaleNumericoC::Estado {
  int modo_anterior = 0;
  std::string numerico_anterior;
};

LocaleNumericoC::LocaleNumericoC() : estado_(std::make_unique<Estado>()) {
  // setlocale then changes only this thread's locale.
  estado_->modo_anterior = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (const char* actual = std::setlocale(LC_NUMERIC, nullptr)) {
    estado_->numerico_anterior = actual;
  }
  std::setlocale(LC_NUMERIC, "C");
}

LocaleNumericoC::~LocaleNumericoC() {
  if (!estado_->numerico_anterior.empty()) {
    std::setlocale(LC_NUMERIC, estado_->numerico_anterior.c_str());
  }
  _configthreadlocale(estado_->modo_anterior);
}

}  // namespace tarnel
