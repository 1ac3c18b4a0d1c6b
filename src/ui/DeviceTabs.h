#pragma once
// The device tabs in the header: one flat button per shown device and, when
// some are hidden, a "Más (n) ▾" button whose menu lists them. Each tab and
// each entry carries its device's state as a small coloured mark, and its
// full name and state in a tooltip. Names take the room the area has, cut in
// the middle when they must be cut; the button always lies whole inside the
// area: when the tabs and it do not fit at the shortest labels, tabs give way
// to the menu. Refreshes that change nothing shown leave the widgets alone,
// so that an open menu stays open; its entries are kept current.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "foundations/Mac.h"
#include "ui/DeviceHealth.h"

namespace tarnel {

struct DeviceTabEntry {
  Mac mac;
  QString full_name;  // as stored; the tab shows it whole or cut, the overflow menu whole
  HealthLevel health = HealthLevel::ok;
  QString health_text;

  bool operator==(const DeviceTabEntry& other) const {
    return mac.to_long() == other.mac.to_long() && full_name == other.full_name && health == other.health &&
           health_text == other.health_text;
  }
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
  // The plan with the tabs that do not fit `available` pixels moved to the
  // menu: first the tabs that are not selected, from the right, then the
  // selected one. `tab_width` gives the width of each planned tab (by its
  // place in plan.tabs), `button_width` that of the overflow button for a
  // number of hidden devices, `spacing` the gap between two of them.
  static Plan fit(const Plan& planned, std::optional<std::size_t> selected, int available,
                  const std::function<int(std::size_t)>& tab_width, const std::function<int(std::size_t)>& button_width,
                  int spacing);

  // `select` runs from the event loop after the click, never inside it,
  // because selecting may rebuild (destroy) the button that was clicked.
  explicit DeviceTabs(SelectFn select, QWidget* parent = nullptr);

  // `selected` is the identifier number (Mac::to_long) of the selection.
  void rebuild(const std::vector<DeviceTabEntry>& entries, std::optional<std::uint64_t> selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Label lengths a tab tries, longest first: its whole name, then cut ones.
  static constexpr int SHORTEST_LABEL = 12;

  // The tabs shown, in display order.
  std::vector<QPushButton*> buttons() const;
  // The mark of a state: a small dot of its colour.
  static QIcon health_mark(HealthLevel level);
  // "{name}\n{state}", shown as plain text whatever the name holds.
  static QString tooltip_text(const DeviceTabEntry& entry);
  // Absent when no device is hidden.
  QPushButton* overflow_button() const;
  QMenu* overflow_menu() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Tab {
    std::size_t index;  // into entries_
    std::unique_ptr<QPushButton> button;
  };

  void make_tabs(const Plan& planned);
  // Shows the planned tabs that fit with the longest labels that let them
  // all fit, moves the others to the menu.
  void fit_to_width();
  // Gives every tab its name cut to `length` characters (0: whole).
  void set_labels(int length);
  void set_menu_entries(const std::vector<std::size_t>& hidden);
  void place_strip();
  QString overflow_text(std::size_t hidden) const;

  SelectFn select_;
  std::vector<DeviceTabEntry> entries_;
  std::optional<std::size_t> selected_index_;
  // What the tab buttons were made for: their devices and which is selected.
  std::optional<std::vector<std::pair<DeviceTabEntry, bool>>> tabs_shown_;
  Plan planned_;
  // The tabs keep their natural widths on a strip placed over the area.
  QWidget strip_{this};
  QHBoxLayout layout_{&strip_};
  std::vector<Tab> tabs_;
  std::vector<DeviceTabEntry> menu_shown_;
  QMenu overflow_menu_{this};  // parented, so that the window's style sheet reaches it
  QPushButton overflow_button_;
};

}  // namespace tarnel
