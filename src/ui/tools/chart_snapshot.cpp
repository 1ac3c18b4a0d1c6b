// Draws the chart of one logger of a database as "Ver gráfica" shows it, into
// a PNG: scripts/screenshot's pictures of the chart, taken from a demo's data
// folder once Tarnel has closed. Without a MAC, the first
// temperature-and-humidity logger; the range is "24h" (default), "7d", "30d"
// or "todo".
//   tarnel_chart_snapshot <tarnel.db> <salida.png> [MAC] [rango]

#include <iostream>
#include <optional>
#include <string>

#include <QApplication>

#include "foundations/folders.h"
#include "storage/MapaStore.h"
#include "ui/UiFonts.h"
#include "ui/chart/ChartDialog.h"
#include "ui/style_sheet.h"

int main(int argc, char** argv) {
  using namespace tarnel;
  if (argc < 3 || argc > 5) {
    std::cerr << "uso: tarnel_chart_snapshot <tarnel.db> <salida.png> [MAC] [24h|7d|30d|todo]\n";
    return 2;
  }
  QApplication app(argc, argv);
  try {
    MapaStore store(path_from_text(argv[1]));
    store.cargar();
    std::optional<Mac> mac;
    if (argc >= 4) {
      mac = Mac::from_decimal_string(argv[3]);
    } else {
      for (const auto& device : store.values()) {
        const auto lock = store.bloquear();
        if (device->configuracion.es_dispositivo_temp_hum()) {
          mac = device->get_mac();
          break;
        }
      }
    }
    if (!mac || !store.obtener(*mac)) {
      std::cerr << "No está el registrador en " << argv[1] << "\n";
      return 1;
    }
    ChartRange range = ChartRange::dia;
    if (argc == 5) {
      const std::string wanted = argv[4];
      range = wanted == "7d" ? ChartRange::semana : wanted == "30d" ? ChartRange::mes
                                                  : wanted == "todo" ? ChartRange::todo
                                                                     : ChartRange::dia;
    }
    // The window's style sheet, as the dialog inherits it from its owner.
    QWidget owner;
    owner.setStyleSheet(tarnel_style_sheet(UiFonts()));
    ChartDialog dialog(store, owner);
    dialog.resize(ChartDialog::WIDTH, ChartDialog::HEIGHT);
    dialog.show();
    dialog.show_device(*mac);
    dialog.chart().set_range(range);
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
