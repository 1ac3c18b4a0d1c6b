#pragma once
// The indented layout: two spaces per level, one item per line, ": " between
// key and value, and the bare NaN token. RapidJSON 1.1's PrettyWriter cannot
// take write flags (its base drops them), so non-finite numbers are written
// here as the same tokens the compact writer uses.

#include <cmath>
#include <cstddef>

#include <rapidjson/prettywriter.h>

namespace tarnel {

template <typename Stream>
class EscritorJsonIndentado : public rapidjson::PrettyWriter<Stream> {
 public:
  using Base = rapidjson::PrettyWriter<Stream>;

  static constexpr unsigned kSangria = 2;

  explicit EscritorJsonIndentado(Stream& salida) : Base(salida) { Base::SetIndent(' ', kSangria); }

  // Open arrays and objects around the next value; its items are indented
  // one level deeper.
  std::size_t nivel() const { return Base::level_stack_.GetSize() / sizeof(typename Base::Level); }

  bool Double(double d) {
    if (std::isnan(d)) {
      return Base::RawValue("NaN", 3, rapidjson::kNumberType);
    }
    if (std::isinf(d)) {
      return d < 0 ? Base::RawValue("-Infinity", 9, rapidjson::kNumberType)
                   : Base::RawValue("Infinity", 8, rapidjson::kNumberType);
    }
    return Base::Double(d);
  }
};

}  // namespace tarnel
