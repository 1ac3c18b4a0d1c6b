#pragma once
// The window's colours as Qt colours. Widgets take them through the style
// sheet; the few that paint themselves (battery, receiver dot) convert them
// with to_qcolor.

#include <string_view>

#include <QColor>
#include <QLatin1String>

#include "foundations/palette.h"

namespace tarnel::palette {

// The length is passed along because a string_view need not end in a null. Text that names no
// colour gives an invalid QColor.
inline QColor to_qcolor(std::string_view name) {
  return QColor(QLatin1String(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace tarnel::palette
