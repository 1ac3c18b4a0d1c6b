/*
 * Wraps a HistoryChart in a non-modal dialog, titles it with the device's name and places it
 * relative to the owner window.
 */
#include "ui/chart/ChartDialog.h"

#include "ui/dialog_placement.h"
#include "ui/style_names.h"

namespace tarnel {

ChartDialog::ChartDialog(MapaStore& store, QWidget& owner)
    : QDialog(&owner), store_(store), owner_(owner), chart_(store) {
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
    // The name is read under the store's lock; a device the store doesn't have leaves the plain
    // title.
    const auto lock = store_.bloquear();
    title += QStringLiteral(" · ") + QString::fromStdString(device->configuracion.get_nombre());
  }
  setWindowTitle(title);
  chart_.show_device(mac);
}

QRect ChartDialog::placement(const QRect& owner, const QRect& available, const QMargins& frame) {
  const DialogGeometry placed =
      place_dialog(owner, QSize(WIDTH, HEIGHT), available, frame, QPoint(OFFSET, OFFSET));
  // setGeometry takes the area inside the frame, so the frame's left and top are added: a frame
  // corner at (148, 148) with margins 4 and 30 puts the contents at (152, 178).
  return {placed.frame_position + QPoint(frame.left(), frame.top()), placed.size};
}

void ChartDialog::place_beside_owner() {
  setGeometry(placement(owner_.frameGeometry(), available_area(owner_), dialog_frame(*this)));
}

}  // namespace tarnel
