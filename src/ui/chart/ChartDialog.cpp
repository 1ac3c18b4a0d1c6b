#include "ui/chart/ChartDialog.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "ui/style_names.h"

namespace tarnel {

namespace {

// A frame the window manager has not drawn yet: about a title bar and borders.
const QMargins kLikelyFrame(8, 32, 8, 8);

}  // namespace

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
    const auto lock = store_.bloquear();
    title += QStringLiteral(" · ") + QString::fromStdString(device->configuracion.get_nombre());
  }
  setWindowTitle(title);
  chart_.show_device(mac);
}

QRect ChartDialog::placement(const QRect& owner, const QRect& available, const QMargins& frame) {
  const int width = std::max(1, std::min(WIDTH, available.width() - frame.left() - frame.right()));
  const int height = std::max(1, std::min(HEIGHT, available.height() - frame.top() - frame.bottom()));
  const int outer_width = width + frame.left() + frame.right();
  const int outer_height = height + frame.top() + frame.bottom();
  int x = owner.left() + OFFSET;
  int y = owner.top() + OFFSET;
  x = std::max(available.left(), std::min(x, available.left() + available.width() - outer_width));
  y = std::max(available.top(), std::min(y, available.top() + available.height() - outer_height));
  return {x + frame.left(), y + frame.top(), width, height};
}

void ChartDialog::place_beside_owner() {
  const QScreen* screen = owner_.screen() != nullptr ? owner_.screen() : QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, WIDTH, HEIGHT);
  // Known once the window manager has framed the dialog.
  const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                geometry().top() - frameGeometry().top(),
                                                frameGeometry().right() - geometry().right(),
                                                frameGeometry().bottom() - geometry().bottom())
                                     : kLikelyFrame;
  setGeometry(placement(owner_.frameGeometry(), available, frame));
}

}  // namespace tarnel
