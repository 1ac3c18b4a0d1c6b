#pragma once
// The device tabs in the header: one flat button per shown device and, when
// some do not fit, a "Más (n) ▾" button whose menu lists the hidden ones.
// The tabs are rebuilt from scratch on every refresh.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "foundations/Mac.h"

namespace tarnel {

struct DeviceTabEntry {
  Mac mac;
  QString label;      // compact name shown on the tab
  QString full_name;  // uncut name shown in the overflow menu
};

class DeviceTabs : public QWidget {
  Q_OBJECT

 public:
  using SelectFn = std::function<void(const Mac&)>;

  // Which devices of a list get a tab and which go to the overflow menu, as
  // indices into the list, both in list order.
  struct Plan {
    std::vector<std::size_t> tabs;
    std::vector<std::size_t> hidden;
  };
  static Plan plan(std::size_t count, std::optional<std::size_t> selected);

  // `select` runs from the event loop after the click, never inside it,
  // because selecting rebuilds (destroys) the button that was clicked.
  explicit DeviceTabs(SelectFn select, QWidget* parent = nullptr);

  // `selected` is the identifier number (Mac::to_long) of the selection.
  void rebuild(const std::vector<DeviceTabEntry>& entries, std::optional<std::uint64_t> selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  const std::vector<std::unique_ptr<QPushButton>>& buttons() const { return buttons_; }
  // Absent when no device is hidden.
  QPushButton* overflow_button() const { return overflow_button_.get(); }
  QMenu* overflow_menu() const { return overflow_menu_.get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clear();
  void place_strip();

  SelectFn select_;
  // The tabs keep their natural widths on a strip that the area clips at its
  // right edge: with too little room the last tabs are cut, not every tab.
  QWidget strip_{this};
  QHBoxLayout layout_{&strip_};
  std::vector<std::unique_ptr<QPushButton>> buttons_;
  std::unique_ptr<QMenu> overflow_menu_;
  std::unique_ptr<QPushButton> overflow_button_;
};

}  // namespace tarnel
