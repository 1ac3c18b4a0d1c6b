/*
 * Estimates a sampling interval as the median of the time differences between samples at adjacent
 * positions. Pairs p and p + 1 are looked up at even strides between the first and the last
 * position; if they yield too few differences and the tree is small, a full walk replaces them.
 * Both ways pass their pairs through the same filter, so marks and times that do not increase stay
 * out of the median.
 */
#include "chart/usual_interval.h"

#include <algorithm>
#include <vector>

namespace tarnel {

namespace {

constexpr std::int64_t kProbes = 512;
// Fewer differences than this from the probes: walk the tree instead, when it is small.
constexpr std::size_t kEnoughDifferences = 16;
constexpr std::size_t kWalkWholeUpTo = 200000;

std::optional<std::int64_t> difference(const DatoT* a, const DatoT* b) {
  if (a == nullptr || b == nullptr || !chart_drawable(*a) || !chart_drawable(*b)) {
    return std::nullopt;
  }
  const std::int64_t d = b->get_timestamp_efectivo() - a->get_timestamp_efectivo();
  return d > 0 ? std::optional<std::int64_t>(d) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> usual_interval(const DatosTree& tree) {
  if (tree.size() < 2) {
    return std::nullopt;
  }
  const auto& map = tree.tree();
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  map.for_each([&](std::int64_t p, const DatoT&) {
    lowest = p;
    return false;
  });
  map.for_each_reverse([&](std::int64_t p, const DatoT&) {
    highest = p;
    return false;
  });

  std::vector<std::int64_t> differences;
  const std::int64_t span = highest - lowest;
  // A span of 5120 gives step 10 and 512 probes; below 1024 the step is 1 and each position is
  // tried. The minimum of 1 keeps the loop moving when the span is under 512.
  const std::int64_t step = std::max<std::int64_t>(1, span / kProbes);
  for (std::int64_t p = lowest; p < highest; p += step) {
    if (const auto d = difference(map.find(p), map.find(p + 1))) {
      differences.push_back(*d);
    }
  }
  if (differences.size() < kEnoughDifferences && tree.size() <= kWalkWholeUpTo) {
    // The walk meets the probed pairs again, so they are dropped first or they would count twice.
    differences.clear();
    std::int64_t previous_position = 0;
    const DatoT* previous = nullptr;
    map.for_each([&](std::int64_t p, const DatoT& dato) {
      // Samples on either side of a gap in the positions are not neighbours, and their difference
      // would cover the gap.
      if (previous != nullptr && p == previous_position + 1) {
        if (const auto d = difference(previous, &dato)) {
          differences.push_back(*d);
        }
      }
      previous_position = p;
      previous = &dato;
      return true;
    });
  }
  if (differences.empty()) {
    return std::nullopt;
  }
  // With an even count this is the upper middle value: 10, 10, 60, 60 gives index 2, so 60.
  const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), middle, differences.end());
  return *middle;
}

}  // namespace tarnel
