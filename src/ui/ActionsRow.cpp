/*
 * Lays out the bottom row of the device card and wires its buttons to the commands it is handed,
 * leaving enabled states and the opening of the menu to its owner.
 */
#include "ui/ActionsRow.h"

namespace tarnel {

namespace {

// The command is copied at connection time, so a callback assigned to the caller's structure later
// is not seen. An empty command makes the click do nothing.
void connect_command(ActionButton& button, const std::function<void()>& command) {
  QObject::connect(&button, &QPushButton::clicked, &button, [command] {
    if (command) {
      command();
    }
  });
}

}  // namespace

ActionsRow::ActionsRow(bool debug_mode, const UiFonts& fonts, const MainWindowCallbacks& callbacks,
                       const std::function<void()>& more, QWidget* parent)
    : QWidget(parent),
      excel_(QStringLiteral("Exportar Excel"), true, 14, fonts),
      alarms_(QStringLiteral("Ajustar alarmas"), false, 14, fonts),
      more_(QStringLiteral("Más"), false, 7, fonts),
      more_menu_(debug_mode, callbacks, this) {
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(0);
  layout_.addWidget(&excel_);
  layout_.addSpacing(8);
  layout_.addWidget(&alarms_);
  layout_.addSpacing(8);
  layout_.addStretch(1);
  layout_.addWidget(&more_);
  connect_command(excel_, callbacks.generate_excel);
  connect_command(alarms_, callbacks.configure_alarms);
  connect_command(more_, more);
}

// "Más" is left out: it works without a device, and show_more_menu() sets the menu's device
// entries separately.
void ActionsRow::set_device_actions_enabled(bool enabled) {
  excel_.setEnabled(enabled);
  alarms_.setEnabled(enabled);
}

void ActionsRow::show_more_menu(bool has_device) {
  more_menu_.set_device_entries_enabled(has_device);
  more_menu_.popup(more_.mapToGlobal(QPoint(0, more_.height())));
}

}  // namespace tarnel
