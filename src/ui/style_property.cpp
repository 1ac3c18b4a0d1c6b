/*
 * Sets style properties, restyling the widget when the value differs. show_result and
 * result_is_error keep a line's error state in such a property.
 */
#include "ui/style_property.h"

#include <QStyle>
#include <QVariant>

#include "ui/style_names.h"

namespace tarnel {

void set_style_property(QWidget& widget, const char* property, const QString& value) {
  // An unset property reads as an empty string, so setting an empty value on a new widget does
  // nothing.
  if (widget.property(property).toString() != value) {
    widget.setProperty(property, value);
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
  }
}

void show_result(QLabel& line, const QString& text, bool error) {
  line.setText(text);
  set_style_property(line, style_names::RESULT_PROPERTY, error ? QStringLiteral("error") : QStringLiteral("ok"));
}

bool result_is_error(const QLabel& line) {
  return line.property(style_names::RESULT_PROPERTY).toString() == QStringLiteral("error");
}

}  // namespace tarnel
