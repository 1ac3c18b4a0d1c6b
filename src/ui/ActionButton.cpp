#include "ui/ActionButton.h"

#include <algorithm>

#include <QFontMetrics>

#include "ui/style_names.h"

namespace tarnel {

namespace {

// Padding and ring of the action style, on each side.
constexpr int kHorizontalPadding = 8;
constexpr int kRing = 1;

}  // namespace

ActionButton::ActionButton(const QString& text, bool primary, int width, const UiFonts& fonts, QWidget* parent)
    : QPushButton(text, parent) {
  setObjectName(primary ? style_names::PRIMARY_BUTTON : style_names::SECONDARY_BUTTON);
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  // A width in characters counts the font's "0", as the design's metrics do.
  const QFontMetrics metrics(UiFonts::font(fonts.semibold(), 10));
  const int text_width =
      std::max(metrics.horizontalAdvance(QString(width, QLatin1Char('0'))), metrics.horizontalAdvance(text));
  setMinimumWidth(text_width + 2 * (kHorizontalPadding + kRing));
}

}  // namespace tarnel
