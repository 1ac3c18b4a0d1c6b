#pragma once
// The indented layout: two spaces per level, one item per line, ": " between
// key and value, and the bare NaN token. RapidJSON 1.1's PrettyWriter cannot
// take write flags (its base drops them), so non-finite numbers are written
// here as the same tokens the compact writer uses.

#include <cmath>
#include <cstddef>

#include <rapidjson/prettywriter.h>

namespace tarnel {

// Any stream: character by character. A stream of its own may offer a faster overload.
template <typename Stream>
void escribir_texto(Stream& salida, const char* texto, std::size_t n) {
  rapidjson::PutReserve(salida, n);
  for (std::size_t i = 0; i < n; ++i) {
    rapidjson::PutUnsafe(salida, texto[i]);
  }
}

template <typename Stream>
class EscritorJsonIndentado : public rapidjson::PrettyWriter<Stream> {
 public:
  using Base = rapidjson::PrettyWriter<Stream>;

  static constexpr unsigned kSangria = 2;

  explicit EscritorJsonIndentado(Stream& salida) : Base(salida) { Base::SetIndent(' ', kSangria); }

  // Open arrays and objects around the next value; its items are indented
  // one level deeper.
  std::size_t nivel() const { return Base::level_stack_.GetSize() / sizeof(typename Base::Level); }

  // A complete value already laid out as text (RawValue, without its copy
  // character by character).
  bool valor_en_texto(const char* texto, std::size_t n, rapidjson::Type tipo) {
    Base::PrettyPrefix(tipo);
    escribir_texto(*Base::os_, texto, n);
    return true;
  }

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
