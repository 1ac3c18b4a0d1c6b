#pragma once
// The audit detail of a settings file the user saved: each setting that
// changed with its old and new value. A password never appears: only that
// it changed.

#include <optional>
#include <string>

#include "notify/AjustesCorreo.h"
#include "publish/AjustesMqtt.h"

namespace tarnel {

// Nothing when no setting changed.
std::optional<std::string> cambios_ajustes(const AjustesMqtt& antes, const AjustesMqtt& despues);
std::optional<std::string> cambios_ajustes(const AjustesCorreo& antes, const AjustesCorreo& despues);

}  // namespace tarnel
