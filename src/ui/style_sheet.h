#pragma once
// The one style sheet of the window: every colour, font, padding and border
// of the widgets that carry the names of style_names.h.

#include <QString>

#include "ui/UiFonts.h"

namespace tarnel {

QString tarnel_style_sheet(const UiFonts& fonts);

}  // namespace tarnel
