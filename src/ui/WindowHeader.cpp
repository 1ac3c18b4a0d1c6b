#include "ui/WindowHeader.h"

#include <QResizeEvent>

#include "ui/style_names.h"

namespace tarnel {

namespace {

constexpr int kAccentLineHeight = 2;
// The brand image keeps 11 pixels above and below it in the header.
constexpr int kBrandImageHeight = WindowHeader::HEIGHT - 2 * 11;
// The width the storage fault wraps in.
constexpr int kStorageTextWidth = 230;

// The widest the broker's state may take in the header.
constexpr int kPublicationTextWidth = 210;

}  // namespace

WindowHeader::WindowHeader(const UiFonts& fonts, const std::optional<QPixmap>& brand_image, DeviceTabs::SelectFn select,
                           std::function<void()> minimize, QWidget* parent)
    : QFrame(parent),
      title_(QStringLiteral("TARNEL")),
      tabs_(std::move(select)),
      receiver_label_(QStringLiteral("Desconectado")),
      minimize_(fonts.minimize_glyph()) {
  setObjectName(style_names::HEADER);
  setFixedHeight(HEIGHT);
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(0);

  brand_group_.setObjectName(style_names::BRAND_GROUP);
  brand_group_.setAttribute(Qt::WA_StyledBackground);
  brand_layout_.setSpacing(0);
  if (brand_image && !brand_image->isNull()) {
    brand_image_.emplace();
    brand_image_->setObjectName(style_names::BRAND_IMAGE);
    QPixmap scaled = brand_image->height() == kBrandImageHeight
                         ? *brand_image
                         : brand_image->scaledToHeight(kBrandImageHeight, Qt::SmoothTransformation);
    brand_image_->setPixmap(scaled);
    brand_image_->setAlignment(Qt::AlignCenter);
    brand_layout_.setContentsMargins(14, 0, 16, 0);
    brand_layout_.addWidget(&*brand_image_);
    brand_layout_.addSpacing(8);
  } else {
    // Without a logo the title starts at the header's left edge.
    brand_layout_.setContentsMargins(0, 0, 16, 0);
  }
  title_.setObjectName(style_names::HEADER_TITLE);
  title_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  brand_layout_.addWidget(&title_);
  layout_.addWidget(&brand_group_);
  layout_.addSpacing(18);

  // Presses on the tabs area and the controls do not reach the header, which
  // would take them for the start of a window drag.
  tabs_.setAttribute(Qt::WA_NoMousePropagation);
  controls_.setAttribute(Qt::WA_NoMousePropagation);
  layout_.addWidget(&tabs_, 1);

  controls_layout_.setContentsMargins(0, 0, 12, 0);
  controls_layout_.setSpacing(0);
  controls_layout_.addWidget(&dot_, 0, Qt::AlignVCenter);
  controls_layout_.addSpacing(6);
  receiver_label_.setObjectName(style_names::RECEIVER_LABEL);
  publication_label_.setObjectName(style_names::PUBLICATION_LABEL);
  publication_label_.hide();
  status_layout_.setContentsMargins(0, 0, 0, 0);
  status_layout_.setSpacing(0);
  status_layout_.addStretch(1);
  status_layout_.addWidget(&receiver_label_);
  status_layout_.addWidget(&publication_label_);
  storage_label_.setObjectName(style_names::STORAGE_FAULT_LABEL);
  // Two lines within a fixed width: the whole reason, and the window never widens for it.
  storage_label_.setWordWrap(true);
  storage_label_.setFixedWidth(kStorageTextWidth);
  storage_label_.hide();
  status_layout_.addWidget(&storage_label_);
  status_layout_.addStretch(1);
  controls_layout_.addWidget(&status_, 0, Qt::AlignVCenter);
  controls_layout_.addSpacing(8);
  minimize_.setObjectName(style_names::MINIMIZE_BUTTON);
  minimize_.setFlat(true);
  minimize_.setCursor(Qt::PointingHandCursor);
  minimize_.setFocusPolicy(Qt::NoFocus);
  controls_layout_.addWidget(&minimize_, 0, Qt::AlignVCenter);
  connect(&minimize_, &QPushButton::clicked, this, [minimize = std::move(minimize)] {
    if (minimize) {
      minimize();
    }
  });
  layout_.addSpacing(8);
  layout_.addWidget(&controls_);

  accent_line_.setObjectName(style_names::HEADER_ACCENT_LINE);
  accent_line_.raise();
}

// Sets label and lamp together so they cannot disagree; both start out as disconnected.
void WindowHeader::refresh_receiver(bool connected) {
  receiver_label_.setText(connected ? QStringLiteral("Conectado") : QStringLiteral("Desconectado"));
  dot_.set_connected(connected);
}

void WindowHeader::refresh_publication(const std::optional<QString>& text) {
  if (!text) {
    publication_label_.hide();
    publication_label_.clear();
    return;
  }
  // A long host or reason would push the tabs aside: cut, and whole in the tooltip.
  publication_label_.setText(
      publication_label_.fontMetrics().elidedText(*text, Qt::ElideRight, kPublicationTextWidth));
  publication_label_.setToolTip(*text);
  publication_label_.show();
}

void WindowHeader::refresh_storage(const std::optional<QString>& text) {
  if (!text) {
    storage_label_.hide();
    storage_label_.clear();
    return;
  }
  storage_label_.setText(*text);
  storage_label_.setToolTip(*text);
  storage_label_.show();
}

// The pointers refer to members of this header and must not be used after it is destroyed.
std::vector<QWidget*> WindowHeader::drag_handles() {
  std::vector<QWidget*> handles{this, &brand_group_};
  if (brand_image_) {
    handles.push_back(&*brand_image_);
  }
  handles.push_back(&title_);
  return handles;
}

void WindowHeader::resizeEvent(QResizeEvent* event) {
  // At the fixed height of 64 the line covers y = 62 and 63.
  QFrame::resizeEvent(event);
  // Drawn over the header's content along its bottom edge.
  accent_line_.setGeometry(0, height() - kAccentLineHeight, width(), kAccentLineHeight);
  accent_line_.raise();
}

}  // namespace tarnel
