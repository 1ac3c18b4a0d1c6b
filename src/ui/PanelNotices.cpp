#include "ui/PanelNotices.h"

#include <QStyle>

#include "ui/style_names.h"

namespace tarnel {

namespace {

const char* level_property(HealthLevel level) {
  switch (level) {
    case HealthLevel::ok:
      return style_names::HEALTH_GREEN;
    case HealthLevel::muted:
      return style_names::HEALTH_MUTED;
    case HealthLevel::alarm:
      return style_names::HEALTH_RED;
  }
  return style_names::HEALTH_MUTED;
}

}  // namespace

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
    layout_.addWidget(label.get());
    found = lines_.emplace(key, std::move(label)).first;
  }
  QLabel& label = *found->second;
  if (label.text() != notice->html) {
    label.setText(notice->html);
  }
  const QLatin1String value(level_property(notice->level));
  if (label.property(style_names::HEALTH_PROPERTY).toString() != value) {
    label.setProperty(style_names::HEALTH_PROPERTY, value);
    label.style()->unpolish(&label);
    label.style()->polish(&label);
  }
  show();
}

const QLabel* PanelNotices::line(const std::string& key) const {
  const auto found = lines_.find(key);
  return found == lines_.end() ? nullptr : found->second.get();
}

}  // namespace tarnel
