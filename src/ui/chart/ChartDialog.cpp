/*
 * Hosts one history chart in a window that does not block its owner, and puts the device's name in
 * the title.
 */
#include "ui/chart/ChartDialog.h"

#include "ui/style_names.h"

namespace tarnel {

ChartDialog::ChartDialog(MapaStore& store, QWidget& owner) : QDialog(&owner), store_(store), chart_(store) {
  setObjectName(style_names::CHART_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setModal(false);
  setWindowTitle(QStringLiteral("Gráfica"));
  layout_.setContentsMargins(8, 4, 8, 8);
  layout_.addWidget(&chart_);
}

void ChartDialog::show_device(const Mac& mac) {
  QString title = QStringLiteral("Gráfica");
  if (const auto device = store_.obtener(mac)) {
    // Held only while the name is read; it ends with this block, before the chart takes the
    // store's lock itself.
    const auto lock = store_.bloquear();
    title += QStringLiteral(" · ") + QString::fromStdString(device->configuracion.get_nombre());
  }
  setWindowTitle(title);
  chart_.show_device(mac);
}

}  // namespace tarnel
