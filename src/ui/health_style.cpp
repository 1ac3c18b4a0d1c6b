/*
 * Turns a health level into the property text that the style sheet matches, and back.
 * set_health_property writes what health_property returns and health_level_of compares with the
 * same constants, so both directions must change together.
 */
#include "ui/health_style.h"

#include <QLatin1String>
#include <QVariant>

#include "ui/style_names.h"
#include "ui/style_property.h"

namespace tarnel {

const char* health_property(HealthLevel level) {
  switch (level) {
    case HealthLevel::ok:
      return style_names::HEALTH_GREEN;
    case HealthLevel::muted:
      return style_names::HEALTH_MUTED;
    case HealthLevel::alarm:
      return style_names::HEALTH_RED;
  }
  // Only a value outside the cases above gets here; it is coloured as ok.
  return style_names::HEALTH_GREEN;
}

HealthLevel health_level_of(const QWidget& widget) {
  const QString value = widget.property(style_names::HEALTH_PROPERTY).toString();
  if (value == QLatin1String(style_names::HEALTH_RED)) {
    return HealthLevel::alarm;
  }
  return value == QLatin1String(style_names::HEALTH_MUTED) ? HealthLevel::muted : HealthLevel::ok;
}

void set_health_property(QWidget& widget, HealthLevel level) {
  set_style_property(widget, style_names::HEALTH_PROPERTY, QLatin1String(health_property(level)));
}

}  // namespace tarnel
