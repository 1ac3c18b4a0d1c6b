#pragma once
// The workbook's chart gets its humidity axis after the save: the XLSX writer
// has no secondary axis, so the chart parts of the saved package are rewritten.
// The series after the first two move into a second line chart that shares
// the category axis and plots on value axis 200 ("HR (%)", 0 to 100, on the
// right, crossing at the maximum).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

inline constexpr std::int64_t EJE_HUMEDAD_ID = 200;

// The chart part with the humidity axis, or nothing when it has no series to
// move or already has the axis.
std::optional<std::string> grafico_con_eje_humedad(std::string_view chart_xml);

// Rewrites every chart of the saved workbook in place (archive written to a
// temporary file and renamed over it). Throws std::runtime_error.
void anadir_eje_humedad(const std::filesystem::path& libro);

}  // namespace tarnel
