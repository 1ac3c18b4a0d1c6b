#pragma once
// A button of the actions row: primary (filled) or secondary (outlined), at
// least `width` average characters wide.

#include <QPushButton>
#include <QString>

#include "ui/UiFonts.h"

namespace tarnel {

class ActionButton : public QPushButton {
  Q_OBJECT

 public:
  ActionButton(const QString& text, bool primary, int width, const UiFonts& fonts, QWidget* parent = nullptr);
};

}  // namespace tarnel
