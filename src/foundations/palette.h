#pragma once
// The program's colours, as "#RRGGBB" texts (and "white"): the window takes
// them through its style sheet and its painted widgets, the chart and the
// printed report through their painters.

#include <string_view>

namespace tarnel::palette {

inline constexpr std::string_view BG = "#ECEEEC";
inline constexpr std::string_view HEADER_BRAND = BG;
inline constexpr std::string_view SURFACE = "#FFFFFF";
inline constexpr std::string_view SOFT = "#F6F7F5";
inline constexpr std::string_view BORDER = "#D2D6D2";
inline constexpr std::string_view TEXT = "#171A18";
inline constexpr std::string_view MUTED = "#68716C";
inline constexpr std::string_view ACCENT = "#CA3B34";
inline constexpr std::string_view ACCENT_DARK = "#A52F29";
inline constexpr std::string_view GREEN = "#3E9B5F";
inline constexpr std::string_view RED = "#CA3B34";
inline constexpr std::string_view BLUE = "#59645E";
inline constexpr std::string_view NAVY_2 = "#252A27";

inline constexpr std::string_view PRIMARY_PRESSED = "#862720";
inline constexpr std::string_view SECONDARY_PRESSED = "#FBE9E7";  // also the highlighted menu entry
inline constexpr std::string_view SEPARATOR = "#DCE4EA";
inline constexpr std::string_view HEADING_BG = "#E7EDF2";
inline constexpr std::string_view HEADING_HOVER = "#DCE5EC";
inline constexpr std::string_view NOTEBOOK_TAB = "#D9DEDA";
inline constexpr std::string_view NOTEBOOK_TAB_HOVER = "#E3E7E3";
inline constexpr std::string_view LOG_BG = "#151815";
inline constexpr std::string_view LOG_TEXT = "#DCE7F2";
inline constexpr std::string_view WHITE = "white";

// Telegram setup dialog.
inline constexpr std::string_view WIZARD_CARD = "#F7F8FA";
inline constexpr std::string_view WIZARD_CARD_BORDER = "#DCE2E8";
inline constexpr std::string_view WIZARD_LINK = "#E8EEF4";
inline constexpr std::string_view WIZARD_LINK_PRESSED = "#D8E2EC";
inline constexpr std::string_view WIZARD_NOTE = "#E8F2FA";
inline constexpr std::string_view WIZARD_NOTE_TEXT = "#24577A";

// The chart: its series, thresholds and shading, each told apart from the others.
inline constexpr std::string_view CHART_TEMPERATURE = "#1F2A36";
inline constexpr std::string_view CHART_HUMIDITY = "#2F8F74";
inline constexpr std::string_view CHART_HIGH_THRESHOLD = RED;
inline constexpr std::string_view CHART_LOW_THRESHOLD = "#2B6CC4";
inline constexpr std::string_view CHART_EXCURSION = "#F0A23B";
inline constexpr std::string_view CHART_DIAGNOSTIC = "#8A4FB8";
inline constexpr std::string_view CHART_GRID = "#E2E6E2";

}  // namespace tarnel::palette
