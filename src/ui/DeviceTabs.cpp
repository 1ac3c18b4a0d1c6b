#include "ui/DeviceTabs.h"

#include <algorithm>

#include <QResizeEvent>

#include "ui/style_names.h"

namespace tarnel {

namespace {

// The tabs sit 17 pixels below the header's top and above its bottom, 2
// pixels apart from each other on each side.
constexpr int kVerticalMargin = 17;
constexpr int kSideMargin = 2;
// More than this many devices and the rest go to the overflow menu.
constexpr std::size_t kAllTabsUpTo = 3;

// Buttons and menu entries read "&" as a mnemonic marker; names show it as typed.
QString literal_text(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

}  // namespace

DeviceTabs::Plan DeviceTabs::plan(std::size_t count, std::optional<std::size_t> selected) {
  Plan result;
  if (count <= kAllTabsUpTo) {
    for (std::size_t i = 0; i < count; ++i) {
      result.tabs.push_back(i);
    }
    return result;
  }
  if (selected && *selected >= 2 && *selected < count) {
    result.tabs = {0, *selected};
  } else {
    result.tabs = {0, 1};
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (std::find(result.tabs.begin(), result.tabs.end(), i) == result.tabs.end()) {
      result.hidden.push_back(i);
    }
  }
  return result;
}

DeviceTabs::DeviceTabs(SelectFn select, QWidget* parent) : QWidget(parent), select_(std::move(select)) {
  setObjectName(style_names::DEVICE_TABS_AREA);
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout_.setContentsMargins(kSideMargin, kVerticalMargin, 0, kVerticalMargin);
  layout_.setSpacing(2 * kSideMargin);
  layout_.addStretch(1);
}

QSize DeviceTabs::sizeHint() const { return strip_.sizeHint(); }

QSize DeviceTabs::minimumSizeHint() const { return {0, strip_.minimumSizeHint().height()}; }

void DeviceTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_strip();
}

void DeviceTabs::place_strip() {
  layout_.activate();
  strip_.setGeometry(0, 0, std::max(width(), strip_.sizeHint().width()), height());
}

void DeviceTabs::clear() {
  overflow_button_.reset();
  overflow_menu_.reset();
  buttons_.clear();
}

void DeviceTabs::rebuild(const std::vector<DeviceTabEntry>& entries, std::optional<std::uint64_t> selected) {
  clear();

  std::optional<std::size_t> selected_index;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (selected && entries[i].mac.to_long() == *selected) {
      selected_index = i;
      break;
    }
  }
  const Plan shown = plan(entries.size(), selected_index);

  // Insert before the trailing stretch, in display order.
  int position = 0;
  const auto place = [this, &position](QPushButton& button) {
    button.setCursor(Qt::PointingHandCursor);
    button.setFocusPolicy(Qt::NoFocus);
    button.setFlat(true);
    button.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout_.insertWidget(position++, &button);
    button.show();
  };

  for (const std::size_t index : shown.tabs) {
    const DeviceTabEntry& entry = entries[index];
    auto button = std::make_unique<QPushButton>(literal_text(entry.label));
    button->setObjectName(index == selected_index ? style_names::DEVICE_TAB_SELECTED : style_names::DEVICE_TAB);
    place(*button);
    const Mac mac = entry.mac;
    connect(
        button.get(), &QPushButton::clicked, this, [this, mac] { select_(mac); }, Qt::QueuedConnection);
    buttons_.push_back(std::move(button));
  }

  if (shown.hidden.empty()) {
    place_strip();
    return;
  }
  overflow_menu_ = std::make_unique<QMenu>(this);  // parented, so that the window's style sheet reaches it
  overflow_menu_->setObjectName(style_names::DEVICE_OVERFLOW_MENU);
  for (const std::size_t index : shown.hidden) {
    const DeviceTabEntry& entry = entries[index];
    QAction* action = overflow_menu_->addAction(literal_text(entry.full_name));
    const Mac mac = entry.mac;
    connect(
        action, &QAction::triggered, this, [this, mac] { select_(mac); }, Qt::QueuedConnection);
  }
  overflow_button_ = std::make_unique<QPushButton>(
      QStringLiteral("Más (%1) \u25BE").arg(static_cast<qulonglong>(shown.hidden.size())));
  overflow_button_->setObjectName(style_names::DEVICE_OVERFLOW_BUTTON);
  // popup(), not QPushButton::setMenu: that runs the menu in a nested event
  // loop, and the next refresh would destroy button and menu inside it.
  connect(overflow_button_.get(), &QPushButton::clicked, this, [this] {
    overflow_menu_->popup(overflow_button_->mapToGlobal(QPoint(0, overflow_button_->height())));
  });
  place(*overflow_button_);
  place_strip();
}

}  // namespace tarnel
