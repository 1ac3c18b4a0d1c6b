#pragma once
// The bottom row of the device card: "Exportar Excel", "Ajustar alarmas" and
// "Más" with its menu.

#include <array>
#include <functional>

#include <QHBoxLayout>
#include <QWidget>

#include "ui/ActionButton.h"
#include "ui/MainWindowCallbacks.h"
#include "ui/MoreMenu.h"
#include "ui/UiFonts.h"

namespace tarnel {

class ActionsRow : public QWidget {
  Q_OBJECT

 public:
  // `more` runs when "Más" is pressed (the window decides what the menu offers).
  ActionsRow(bool debug_mode, const UiFonts& fonts, const MainWindowCallbacks& callbacks,
             const std::function<void()>& more, QWidget* parent = nullptr);

  // The buttons that need a device.
  void set_device_actions_enabled(bool enabled);
  // Enables the menu's device entries and pops it up under "Más".
  void show_more_menu(bool has_device);

  const ActionButton& excel_button() const { return excel_; }
  const ActionButton& alarms_button() const { return alarms_; }
  std::array<ActionButton*, 2> action_buttons() { return {&excel_, &alarms_}; }
  ActionButton& more_button() { return more_; }
  MoreMenu& more_menu() { return more_menu_; }

 private:
  QHBoxLayout layout_{this};
  ActionButton excel_;
  ActionButton alarms_;
  ActionButton more_;
  MoreMenu more_menu_;
};

}  // namespace tarnel
