#pragma once
// How a state's level colours what shows it: the value of
// style_names::HEALTH_PROPERTY that the style sheet matches (green, muted, red).

#include <QWidget>

#include "ui/DeviceHealth.h"

namespace tarnel {

const char* health_property(HealthLevel level);
// The level `widget`'s property names; ok when it names none.
HealthLevel health_level_of(const QWidget& widget);
// Sets the property, restyling `widget` only when it changes: a property
// selector is matched at polish time only.
void set_health_property(QWidget& widget, HealthLevel level);

}  // namespace tarnel
