/*
 * Works out where a dialog's frame goes and how large its inside may be. place_dialog is plain
 * arithmetic on the rectangles it is given; dialog_frame and available_area read the frame margins
 * and the free area from live widgets.
 */
#include "ui/dialog_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

namespace tarnel {

namespace {

// A frame the window manager has not drawn yet: about a title bar and borders.
const QMargins kLikelyFrame(8, 32, 8, 8);

// Largest whole number not above a / 2.
int floor_half(int a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

}  // namespace

DialogGeometry place_dialog(const QRect& owner, QSize wanted, const QRect& available, const QMargins& frame,
                            std::optional<QPoint> offset) {
  const int width = std::max(1, std::min(wanted.width(), available.width() - frame.left() - frame.right()));
  const int height = std::max(1, std::min(wanted.height(), available.height() - frame.top() - frame.bottom()));
  const int outer_width = width + frame.left() + frame.right();
  const int outer_height = height + frame.top() + frame.bottom();
  // The difference is negative when the dialog is wider than its owner; floor_half rounds it down,
  // -5 to -3, where -5 / 2 would give -2.
  int x = offset ? owner.left() + offset->x() : owner.left() + floor_half(owner.width() - width);
  int y = offset ? owner.top() + offset->y() : owner.top() + floor_half(owner.height() - height);
  // The left edge is applied last, so it wins if the frame is still too wide. With 1024 pixels
  // free from 0 and an outer width of 416, an x of 700 becomes 608.
  x = std::max(available.left(), std::min(x, available.left() + available.width() - outer_width));
  y = std::max(available.top(), std::min(y, available.top() + available.height() - outer_height));
  return {QPoint(x, y), QSize(width, height)};
}

QMargins dialog_frame(const QWidget& dialog) {
  if (!dialog.isVisible()) {
    return kLikelyFrame;
  }
  const QRect inner = dialog.geometry();
  const QRect outer = dialog.frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

QRect available_area(const QWidget& widget) {
  const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace tarnel
