/*
 * Builds the menu once in its constructor: each entry becomes an action that runs one of the given
 * callbacks, and those that need a device are also listed so that they can be enabled or disabled
 * together.
 */
#include "ui/MoreMenu.h"

#include <QTimer>

#include "ui/style_names.h"

namespace tarnel {

MoreMenu::MoreMenu(bool debug_mode, const MainWindowCallbacks& callbacks, QWidget* parent) : QMenu(parent) {
  setObjectName(style_names::MORE_MENU);
  const auto entry = [this](const QString& text, const std::function<void()>& command, bool needs_device) {
    QAction* action = addAction(text);
    // The command is copied into the connection, so the callbacks must be filled in before the
    // menu is built; an entry whose callback is empty does nothing.
    connect(action, &QAction::triggered, this, [command] {
      if (command) {
        command();
      }
    });
    if (needs_device) {
      device_entries_.push_back(action);
    }
  };
  entry(QStringLiteral("Ver gráfica"), callbacks.show_chart, true);
  entry(QStringLiteral("Excursiones"), callbacks.show_excursions, true);
  entry(QStringLiteral("Informe PDF…"), callbacks.generate_report, true);
  // Needs no device, since signing starts from a report file the user picks.
  entry(QStringLiteral("Firmar informe…"), callbacks.sign_report, false);
  addSeparator();
  entry(QStringLiteral("Renombrar"), callbacks.rename_device, true);
  entry(QStringLiteral("Borrar memoria"), callbacks.mark_delete_flash, true);
  if (debug_mode) {
    entry(QStringLiteral("Asignar MAC"), callbacks.assign_mac, true);
  }
  addSeparator();
  entry(QStringLiteral("Eliminar dispositivo"), callbacks.delete_device, true);
  addSeparator();
  entry(QStringLiteral("Configurar Telegram"), callbacks.configure_telegram, false);
  entry(QStringLiteral("Configurar MQTT"), callbacks.configure_mqtt, false);
  entry(QStringLiteral("Configurar correo"), callbacks.configure_correo, false);
  entry(QStringLiteral("Registro de auditoría"), callbacks.show_audit_log, false);
  entry(QStringLiteral("Información"), callbacks.show_information, false);
  addSeparator();
  // The shutdown destroys the window and this menu with it: leave the menu's
  // own signal first.
  QAction* salir = addAction(QStringLiteral("Salir"));
  connect(salir, &QAction::triggered, this, [this, close = callbacks.on_close] {
    if (close) {
      // The zero timer runs the callback from the event loop, and drops it if the menu is
      // destroyed first.
      QTimer::singleShot(0, this, close);
    }
  });
}

void MoreMenu::set_device_entries_enabled(bool enabled) {
  // Six actions, or seven in debug mode.
  for (QAction* action : device_entries_) {
    action->setEnabled(enabled);
  }
}

}  // namespace tarnel
