#pragma once
// The time a logger usually leaves between two samples, read from its record:
// the median of the differences between neighbouring positions. A million
// samples are not walked for it: a few hundred neighbours spread over the
// positions are probed, and only a small or sparse tree is walked whole.

#include <cstdint>
#include <optional>

#include "model/DatosTree.h"

namespace tarnel {

// A sample the chart can place: not a mark, with a usable time.
inline bool chart_drawable(const DatoT& dato) { return !dato.es_marca() && dato.tiene_timestamp_usable(); }

// Seconds, or nothing when no two neighbouring samples have increasing times.
std::optional<std::int64_t> usual_interval(const DatosTree& tree);

}  // namespace tarnel
