// Draws the chart of the first temperature-and-humidity logger of a database
// as "Ver gráfica" shows it, into a PNG: scripts/screenshot's picture of the
// chart, taken from the demo's data folder once Tarnel has closed.
//   tarnel_chart_snapshot <tarnel.db> <salida.png>

#include <iostream>
#include <optional>

#include <QApplication>

#include "foundations/folders.h"
#include "storage/MapaStore.h"
#include "ui/UiFonts.h"
#include "ui/chart/ChartDialog.h"
#include "ui/style_sheet.h"

int main(int argc, char** argv) {
  using namespace tarnel;
  if (argc != 3) {
    std::cerr << "uso: tarnel_chart_snapshot <tarnel.db> <salida.png>\n";
    return 2;
  }
  QApplication app(argc, argv);
  try {
    MapaStore store(path_from_text(argv[1]));
    store.cargar();
    std::optional<Mac> mac;
    for (const auto& device : store.values()) {
      const auto lock = store.bloquear();
      if (device->configuracion.es_dispositivo_temp_hum()) {
        mac = device->get_mac();
        break;
      }
    }
    if (!mac) {
      std::cerr << "No hay ningún registrador de temperatura y humedad en " << argv[1] << "\n";
      return 1;
    }
    // The window's style sheet, as the dialog inherits it from its owner.
    QWidget owner;
    owner.setStyleSheet(tarnel_style_sheet(UiFonts()));
    ChartDialog dialog(store, owner);
    dialog.resize(ChartDialog::WIDTH, ChartDialog::HEIGHT);
    dialog.show();
    dialog.show_device(*mac);
    QApplication::processEvents();
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
      std::cerr << "No se pudo escribir " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
