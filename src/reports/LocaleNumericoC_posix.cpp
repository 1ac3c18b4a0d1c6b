/*
 * Keeps the calling thread in the "C" locale for the object's lifetime: the constructor installs
 * it with uselocale and stores the displaced one, which the destructor reinstates.
 */
#include "reports/LocaleNumericoC.h"

#include <clocale>

namespace tarnel {

struct LocaleNumericoC::Estado {
  locale_t c = static_cast<locale_t>(nullptr);
  locale_t anterior = static_cast<locale_t>(nullptr);
};

LocaleNumericoC::LocaleNumericoC() : estado_(std::make_unique<Estado>()) {
  estado_->c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (estado_->c != static_cast<locale_t>(nullptr)) {
    estado_->anterior = uselocale(estado_->c);
  }
}

LocaleNumericoC::~LocaleNumericoC() {
  if (estado_->c != static_cast<locale_t>(nullptr)) {
    // Must precede freelocale, since a locale still in use by a thread may not be freed.
    uselocale(estado_->anterior);
    freelocale(estado_->c);
  }
}

}  // namespace tarnel
