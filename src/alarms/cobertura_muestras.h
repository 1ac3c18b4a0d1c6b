#pragma once
// How much time each sample of a record stands for: the time to the next
// sample, but never more than twice the usual interval around it (the median
// of its neighbouring steps), so that a record whose interval changes is
// counted as the logger sampled and a gap is not taken for a reading; the
// last sample stands for the usual interval before it. What a step leaves
// beyond that is time without samples. Every figure of time beyond a limit
// (the workbook's, the status lines') goes by this rule.

#include <cstdint>
#include <span>
#include <vector>

namespace tarnel {

// `horas` in time order (Unix seconds); one covered time per sample, in seconds.
std::vector<std::int64_t> cobertura_muestras(std::span<const std::int64_t> horas);

}  // namespace tarnel
