#pragma once
// Lines the device card shows under the sync progress when something needs
// the user, one per topic (the alarms that reach no one, a storage fault, a
// broken audit chain…), each set or cleared by its key; a line may hold
// links, which the window answers (a link to the Telegram wizard).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/DeviceHealth.h"

namespace tarnel {

struct PanelNotice {
  // Rich text: the caller escapes what it takes from outside.
  QString html;
  HealthLevel level = HealthLevel::muted;
};

class PanelNotices : public QWidget {
  Q_OBJECT

 public:
  using LinkFn = std::function<void(const QString& link)>;

  explicit PanelNotices(LinkFn on_link, QWidget* parent = nullptr);

  // Shows, changes or (nothing) removes the line of `key`. Lines keep the
  // order their keys were first shown in.
  void set(const std::string& key, const std::optional<PanelNotice>& notice);
  // The line of a key, or nullptr.
  const QLabel* line(const std::string& key) const;

 private:
  LinkFn on_link_;
  QVBoxLayout layout_{this};
  std::map<std::string, std::unique_ptr<QLabel>> lines_;
};

}  // namespace tarnel
