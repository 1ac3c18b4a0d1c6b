#pragma once
// The header of the frameless window, which is also its title bar: brand
// image and title, the device tabs, the receiver lamp and label with the
// broker's state under it, and the minimise button, over a 2-pixel accent line.

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/DeviceTabs.h"
#include "ui/ReceiverDot.h"
#include "ui/UiFonts.h"

namespace tarnel {

class WindowHeader : public QFrame {
  Q_OBJECT

 public:
  static constexpr int HEIGHT = 64;

  WindowHeader(const UiFonts& fonts, const std::optional<QPixmap>& brand_image, DeviceTabs::SelectFn select,
               std::function<void()> minimize, QWidget* parent = nullptr);

  // "Conectado" and a green lamp, or "Desconectado" and a red one.
  void refresh_receiver(bool connected);
  // The MQTT publisher's state under the receiver's; hidden for none (MQTT off).
  void refresh_publication(const std::optional<QString>& text);
  // A line in red under the receiver's state (and the broker's), or none.
  void refresh_storage(const std::optional<QString>& text);

  DeviceTabs& device_tabs() { return tabs_; }
  const DeviceTabs& device_tabs() const { return tabs_; }
  const ReceiverDot& receiver_dot() const { return dot_; }
  const QLabel& receiver_label() const { return receiver_label_; }
  const QLabel& publication_label() const { return publication_label_; }
  const QLabel& storage_label() const { return storage_label_; }
  QPushButton& minimize_button() { return minimize_; }
  const QLabel* brand_image() const { return brand_image_ ? &*brand_image_ : nullptr; }
  const QLabel& title() const { return title_; }
  // The widgets a press-and-drag moves the window by.
  std::vector<QWidget*> drag_handles();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QHBoxLayout layout_{this};
  QWidget brand_group_;
  QHBoxLayout brand_layout_{&brand_group_};
  std::optional<QLabel> brand_image_;
  QLabel title_;
  DeviceTabs tabs_;
  QWidget controls_;
  QHBoxLayout controls_layout_{&controls_};
  ReceiverDot dot_;
  // Before the labels it holds, so that they go first.
  QWidget status_;
  QVBoxLayout status_layout_{&status_};
  QLabel receiver_label_;
  QLabel publication_label_;
  QLabel storage_label_;
  QPushButton minimize_;
  QFrame accent_line_{this};
};

}  // namespace tarnel
