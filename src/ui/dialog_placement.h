#pragma once
// Where a dialog of the window goes: centred over the window (or at an
// offset from its corner), never larger than the screen's free area (the
// screen less its taskbars) and moved back inside it, its window frame
// included, so that no button ends under a taskbar on a 1024 × 600 screen.

#include <optional>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace tarnel {

struct DialogGeometry {
  QPoint frame_position;  // the frame's top-left corner, as QWidget::move takes it
  QSize size;             // the dialog's own (inner) size
  bool operator==(const DialogGeometry&) const = default;
};

// `owner` is the owner's frame on the screen; `frame` the margins the window
// manager puts around the dialog.
DialogGeometry place_dialog(const QRect& owner, QSize wanted, const QRect& available, const QMargins& frame,
                            std::optional<QPoint> offset = std::nullopt);

// The frame the window manager gave `dialog`, or one it is likely to give
// (a title bar and thin borders) while the dialog was never shown.
QMargins dialog_frame(const QWidget& dialog);
// The free area of the screen `widget` is on (the primary one without it).
QRect available_area(const QWidget& widget);

}  // namespace tarnel
