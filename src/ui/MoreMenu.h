#pragma once
// The pop-up menu of the "Más" button. The entries that act on a device are
// enabled only while one is selected.

#include <vector>

#include <QAction>
#include <QMenu>

#include "ui/MainWindowCallbacks.h"

namespace tarnel {

class MoreMenu : public QMenu {
  Q_OBJECT

 public:
  MoreMenu(bool debug_mode, const MainWindowCallbacks& callbacks, QWidget* parent);

  // "Ver gráfica", "Excursiones", "Informe PDF…", "Renombrar", "Borrar memoria", "Asignar MAC" and
  // "Eliminar dispositivo".
  void set_device_entries_enabled(bool enabled);
  const std::vector<QAction*>& device_entries() const { return device_entries_; }

 private:
  std::vector<QAction*> device_entries_;
};

}  // namespace tarnel
