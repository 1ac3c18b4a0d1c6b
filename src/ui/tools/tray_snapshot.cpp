// Draws what the tray shows of a database's loggers, into a PNG: the icon by
// the worst state and its tooltip, one line per logger, as a desktop panel
// would show them (scripts/screenshot's picture of the tray; Xvfb has no
// notification area to capture). The states are the window's own, read as
// the window reads them, with the receiver connected.
//   tarnel_tray_snapshot <tarnel.db> <salida.png>

#include <iostream>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include "foundations/folders.h"
#include "storage/MapaStore.h"
#include "ui/MainWindow.h"
#include "ui/TrayIcon.h"
#include "ui/palette.h"

namespace {

// No engine: nothing downloads while the picture is taken.
class Idle final : public tarnel::EstadoSincronizacion {
 public:
  bool b_sincronizando() const override { return false; }
  bool modo_solicitud_rapida() const override { return false; }
  bool sync_sesion_activa() const override { return false; }
  tarnel::ProgresoSincronizacion obtener_progreso_sincronizacion() const override { return {}; }
  std::optional<tarnel::ResumenSincronizacion> obtener_resumen_sincronizacion() const override { return {}; }
  std::optional<double> obtener_estimacion_sincronizacion() const override { return {}; }
  void olvidar_paginas_recientes(const tarnel::Mac& /*mac*/) override {}
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnel;
  if (argc != 3) {
    std::cerr << "uso: tarnel_tray_snapshot <tarnel.db> <salida.png>\n";
    return 2;
  }
  QApplication app(argc, argv);
  try {
    MapaStore store(path_from_text(argv[1]));
    store.cargar();
    Idle sync;
    MainWindow window(false, store, sync, {});
    window.refresh_receiver(true);
    window.refresh_devices();
    const auto& statuses = window.device_statuses();

    const QIcon logo(QString::fromStdString(path_text(resource_path("tarnel-logo.png"))));
    const QIcon icon = TrayIcon::picture_for(logo, TrayIcon::look_of(statuses, true));
    const QString tooltip = TrayIcon::tooltip_of(statuses, true);

    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    const QRect text = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, tooltip);
    constexpr int kIcon = 32;
    constexpr int kPanel = 44;
    constexpr int kPad = 8;
    const int width = std::max(text.width() + 2 * kPad + 24, 260);
    const int height = text.height() + 2 * kPad + kPanel + 12;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette::to_qcolor(palette::BG));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tooltip, over the panel.
    const QRect box(12, 6, text.width() + 2 * kPad, text.height() + 2 * kPad);
    painter.setPen(palette::to_qcolor(palette::BORDER));
    painter.setBrush(QToolTip::palette().color(QPalette::ToolTipBase));
    painter.drawRect(box);
    painter.setFont(font);
    painter.setPen(QToolTip::palette().color(QPalette::ToolTipText));
    painter.drawText(box.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignTop, tooltip);
    // The panel with the icon at its right end.
    const QRect panel(0, height - kPanel, width, kPanel);
    painter.fillRect(panel, palette::to_qcolor(palette::NAVY_2));
    painter.drawPixmap(QRect(width - kIcon - 16, panel.top() + (kPanel - kIcon) / 2, kIcon, kIcon),
                       icon.pixmap(QSize(kIcon, kIcon)));
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
      std::cerr << "No se pudo escribir " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
