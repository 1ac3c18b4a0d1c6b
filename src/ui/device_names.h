#pragma once
// How a device's name fits a tab: cut in the middle, so that the ending that
// tells "Cámara frigorífica 1" from "Cámara frigorífica 2" stays.

#include <QString>

namespace tarnel {

// Trimmed; "Tarnel" when empty; longer than `max_length` characters (code
// points): its head and its tail with "…" between them, `max_length` in all,
// blanks beside the "…" dropped.
QString compact_device_name(const QString& name, int max_length = 12);

}  // namespace tarnel
