/*
 * Keeps one label per key in a vertical layout and is visible only while it has lines. The map
 * owns the labels, so erasing an entry destroys its label, which also takes it out of the layout.
 */
#include "ui/PanelNotices.h"

#include "ui/health_style.h"
#include "ui/style_names.h"

namespace tarnel {

PanelNotices::PanelNotices(LinkFn on_link, QWidget* parent) : QWidget(parent), on_link_(std::move(on_link)) {
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(2);
  hide();
}

void PanelNotices::set(const std::string& key, const std::optional<PanelNotice>& notice) {
  auto found = lines_.find(key);
  if (!notice) {
    if (found != lines_.end()) {
      lines_.erase(found);
    }
    // Removing the last line hides the whole widget, so it takes no room in the card.
    setVisible(!lines_.empty());
    return;
  }
  if (found == lines_.end()) {
    auto label = std::make_unique<QLabel>();
    label->setObjectName(style_names::PANEL_NOTICE);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(label.get(), &QLabel::linkActivated, this, [this](const QString& link) {
      if (on_link_) {
        on_link_(link);
      }
    });
    // Added at the bottom: a key that was removed and is set again goes last.
    layout_.addWidget(label.get());
    found = lines_.emplace(key, std::move(label)).first;
  }
  QLabel& label = *found->second;
  if (label.text() != notice->html) {
    label.setText(notice->html);
  }
  // Set on each call, as the level can change while the text stays the same.
  set_health_property(label, notice->level);
  show();
}

const QLabel* PanelNotices::line(const std::string& key) const {
  const auto found = lines_.find(key);
  return found == lines_.end() ? nullptr : found->second.get();
}

}  // namespace tarnel
