#pragma once
// Properties the style sheet matches ("estado", "resultado"): a property
// selector is matched when a widget is polished, so setting one restyles
// the widget, and only when the value changes.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace tarnel {

void set_style_property(QWidget& widget, const char* property, const QString& value);

// The line under a dialog's fields that says what an action came to, green
// or red by style_names::RESULT_PROPERTY.
void show_result(QLabel& line, const QString& text, bool error);
// True while the result shown is an error.
bool result_is_error(const QLabel& line);

}  // namespace tarnel
