#pragma once
// Samples grouped by the local calendar date of their effective time.

#include <map>
#include <vector>

#include "reports/MuestraExportable.h"

namespace tarnel {

// Within a day the samples keep the order they came in (position order).
using MuestrasPorDia = std::map<int, std::vector<MuestraExportable>>;
using MuestrasPorMes = std::map<int, MuestrasPorDia>;
using MuestrasPorAnio = std::map<int, MuestrasPorMes>;

// A sample whose time has no local date is dropped.
MuestrasPorAnio _agrupar(std::vector<MuestraExportable> muestras);

}  // namespace tarnel
