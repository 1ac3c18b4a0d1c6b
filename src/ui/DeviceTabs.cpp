/*
 * Shows the devices as a row of tabs and puts those without room in an overflow menu. rebuild()
 * takes a new list, plan() picks the tabs by count and selection, make_tabs() creates their
 * buttons, and fit_to_width() shortens labels and then hides tabs until the row fits. A resize or
 * a show repeats only that last step. Two kinds of number are in use: an index counts in entries_,
 * while a place counts in planned_.tabs, which tabs_ follows one to one.
 */
#include "ui/DeviceTabs.h"

#include <algorithm>

#include <array>
#include <limits>

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>

#include "ui/device_names.h"
#include "ui/health_style.h"
#include "ui/palette.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

// The tabs sit 17 pixels below the header's top and above its bottom, 2
// pixels apart from each other on each side.
constexpr int kVerticalMargin = 17;
constexpr int kSideMargin = 2;
constexpr int kSpacing = 2 * kSideMargin;
// More than this many devices and the rest go to the overflow menu.
constexpr std::size_t kAllTabsUpTo = 3;
// The label lengths tried, longest first; 0 is the whole name.
constexpr std::array<int, 4> kLabelLengths = {0, 24, 18, DeviceTabs::SHORTEST_LABEL};
constexpr int kMarkSize = 8;

// Buttons and menu entries read "&" as a mnemonic marker; names show it as typed.
QString literal_text(const QString& text) {
  // Callers shorten a name before escaping it, so a doubled "&" is neither counted in the length
  // nor cut in half.
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

// The fixed horizontal policy holds a button at its size hint, the same width that fit() adds up.
// Without focus, a click on a tab leaves the keyboard focus where it was.
void style_flat(QPushButton& button) {
  button.setCursor(Qt::PointingHandCursor);
  button.setFocusPolicy(Qt::NoFocus);
  button.setFlat(true);
  button.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

}  // namespace

// Above the limit two tabs remain: the first device and the selected one, or the second when the
// selection is already among the first two, absent or out of range. With 5 devices and index 3
// selected, the tabs are {0, 3} and the hidden ones {1, 2, 4}.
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

// Drops one more tab per round until the rest and the overflow button fit. Take tabs {0, 3} of
// widths 100 and 120, 3 selected, three devices already hidden, a button of 60, spacing 4 and 200
// available. Both tabs need 100+4+120+4+60 = 288; without tab 0 it is 120+4+60 = 184, so only 3
// stays and {0, 1, 2, 4} are hidden.
DeviceTabs::Plan DeviceTabs::fit(const Plan& planned, std::optional<std::size_t> selected, int available,
                                 const std::function<int(std::size_t)>& tab_width,
                                 const std::function<int(std::size_t)>& button_width, int spacing) {
  // Tabs leave in this order: the unselected ones from the right, then the selected one.
  std::vector<std::size_t> leaving;  // places in planned.tabs
  for (std::size_t place = planned.tabs.size(); place-- > 0;) {
    // With no selection this holds for every place, so the second loop adds nothing. Either way
    // each place enters the list once.
    if (planned.tabs[place] != selected) {
      leaving.push_back(place);
    }
  }
  for (std::size_t place = planned.tabs.size(); place-- > 0;) {
    if (planned.tabs[place] == selected) {
      leaving.push_back(place);
    }
  }
  for (std::size_t gone = 0;; ++gone) {
    Plan result;
    int needed = 0;
    for (std::size_t place = 0; place < planned.tabs.size(); ++place) {
      const bool left = std::find(leaving.begin(), leaving.begin() + static_cast<std::ptrdiff_t>(gone), place) !=
                        leaving.begin() + static_cast<std::ptrdiff_t>(gone);
      if (left) {
        result.hidden.push_back(planned.tabs[place]);
      } else {
        needed += (result.tabs.empty() ? 0 : spacing) + tab_width(place);
        result.tabs.push_back(planned.tabs[place]);
      }
    }
    // Tabs that left join the devices hidden from the start; sorting puts the menu back in list
    // order.
    result.hidden.insert(result.hidden.end(), planned.hidden.begin(), planned.hidden.end());
    std::sort(result.hidden.begin(), result.hidden.end());
    if (!result.hidden.empty()) {
      // The width is asked for the current count, since the button's text contains it.
      needed += (result.tabs.empty() ? 0 : spacing) + button_width(result.hidden.size());
    }
    // Once every tab has left, the result is returned even if the button alone is too wide, which
    // also ends the loop.
    if (needed <= available || gone == leaving.size()) {
      return result;
    }
  }
}

DeviceTabs::DeviceTabs(SelectFn select, QWidget* parent) : QWidget(parent), select_(std::move(select)) {
  setObjectName(style_names::DEVICE_TABS_AREA);
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout_.setContentsMargins(kSideMargin, kVerticalMargin, 0, kVerticalMargin);
  layout_.setSpacing(kSpacing);
  // The stretch takes the spare width at the end, which keeps the buttons together on the left.
  layout_.addStretch(1);

  overflow_menu_.setObjectName(style_names::DEVICE_OVERFLOW_MENU);
  overflow_menu_.setToolTipsVisible(true);
  overflow_button_.setObjectName(style_names::DEVICE_OVERFLOW_BUTTON);
  style_flat(overflow_button_);
  // popup(), not QPushButton::setMenu: that runs the menu in a nested event
  // loop inside the click.
  connect(&overflow_button_, &QPushButton::clicked, this, [this] {
    overflow_menu_.popup(overflow_button_.mapToGlobal(QPoint(0, overflow_button_.height())));
  });
  // Tabs are later inserted from position 0 on, which pushes this button along to stay between the
  // last tab and the stretch.
  layout_.insertWidget(0, &overflow_button_);
  overflow_button_.hide();
}

QIcon DeviceTabs::health_mark(HealthLevel level) {
  const std::string_view colour = level == HealthLevel::alarm  ? palette::RED
                                  : level == HealthLevel::muted ? palette::MUTED
                                                                : palette::GREEN;
  // Drawn at twice the size with a pixel ratio of 2, so the dot stays sharp on dense screens: 16
  // real pixels make 8 logical ones, and the painter works in the logical ones. The half-pixel
  // inset keeps the smoothed edge inside the pixmap.
  QPixmap dot(2 * kMarkSize, 2 * kMarkSize);
  dot.setDevicePixelRatio(2.0);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette::to_qcolor(colour));
  painter.drawEllipse(QRectF(0.5, 0.5, kMarkSize - 1.0, kMarkSize - 1.0));
  painter.end();
  return QIcon(dot);
}

QString DeviceTabs::tooltip_text(const DeviceTabEntry& entry) {
  // Rich text with everything escaped: a name such as "<b>" shows as typed.
  QString text = QStringLiteral("<qt>") + entry.full_name.toHtmlEscaped();
  if (!entry.health_text.isEmpty()) {
    text += QStringLiteral("<br>") + entry.health_text.toHtmlEscaped();
  }
  return text + QStringLiteral("</qt>");
}

QSize DeviceTabs::sizeHint() const { return strip_.sizeHint(); }

// A minimum width of 0 lets the window become narrower than the present tabs. With the strip's own
// minimum, the area could not shrink to the point where fit_to_width() hides some.
QSize DeviceTabs::minimumSizeHint() const { return {0, strip_.minimumSizeHint().height()}; }

std::vector<QPushButton*> DeviceTabs::buttons() const {
  std::vector<QPushButton*> shown;
  for (const Tab& tab : tabs_) {
    // isHidden() looks at the button's own flag, so the tabs are listed even before the window is
    // on screen. The pointers stay owned by tabs_ and end when make_tabs() replaces the buttons.
    if (!tab.button->isHidden()) {
      shown.push_back(tab.button.get());
    }
  }
  return shown;
}

QPushButton* DeviceTabs::overflow_button() const {
  return overflow_button_.isHidden() ? nullptr : const_cast<QPushButton*>(&overflow_button_);
}

QMenu* DeviceTabs::overflow_menu() const {
  return overflow_button_.isHidden() ? nullptr : const_cast<QMenu*>(&overflow_menu_);
}

void DeviceTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_to_width();
}

void DeviceTabs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first moment the width can be relied on: labels set while the area was invisible are the
  // shortest ones and may now grow.
  fit_to_width();
}

void DeviceTabs::place_strip() {
  // Labels and visibility may just have changed, so the layout is brought up to date before its
  // size hint is read. If the hint exceeds the area, the strip keeps the hint's width instead of
  // squeezing its buttons.
  layout_.activate();
  strip_.setGeometry(0, 0, std::max(width(), strip_.sizeHint().width()), height());
}

QString DeviceTabs::overflow_text(std::size_t hidden) const {
  return QStringLiteral("Más (%1) \u25BE").arg(static_cast<qulonglong>(hidden));
}

void DeviceTabs::rebuild(const std::vector<DeviceTabEntry>& entries, std::optional<std::uint64_t> selected) {
  // The list is replaced first because the plan, the tabs and the menu all refer to it by index. A
  // selected number that matches no entry counts as no selection.
  entries_ = entries;
  selected_index_.reset();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (selected && entries_[i].mac.to_long() == *selected) {
      selected_index_ = i;
      break;
    }
  }
  planned_ = plan(entries_.size(), selected_index_);
  make_tabs(planned_);
  fit_to_width();
}

void DeviceTabs::make_tabs(const Plan& planned) {
  // What the tabs show: their devices in order, and which one is selected.
  std::vector<std::pair<DeviceTabEntry, bool>> wanted;
  for (const std::size_t index : planned.tabs) {
    wanted.emplace_back(entries_[index], index == selected_index_);
  }
  // Unchanged buttons are kept, so a refresh does not destroy one in the middle of a press. With A
  // to E and E selected the tabs are {0, 4}; if C goes they become {0, 3}, still A and E, and only
  // the indexes are updated.
  if (tabs_shown_ == wanted) {
    // Same tabs: only their places in the list may have moved.
    for (std::size_t place = 0; place < tabs_.size(); ++place) {
      tabs_[place].index = planned.tabs[place];
    }
    return;
  }
  // Destroying the buttons also takes them out of the layout, so positions start again at 0.
  tabs_.clear();
  int position = 0;
  for (const std::size_t index : planned.tabs) {
    const DeviceTabEntry& entry = entries_[index];
    auto button = std::make_unique<QPushButton>(literal_text(compact_device_name(entry.full_name, SHORTEST_LABEL)));
    button->setObjectName(index == selected_index_ ? style_names::DEVICE_TAB_SELECTED : style_names::DEVICE_TAB);
    style_flat(*button);
    button->setIcon(health_mark(entry.health));
    button->setIconSize(QSize(kMarkSize, kMarkSize));
    button->setToolTip(tooltip_text(entry));
    button->setProperty(style_names::HEALTH_PROPERTY, QLatin1String(health_property(entry.health)));
    layout_.insertWidget(position++, button.get());
    const Mac mac = entry.mac;
    // Queued, because a selection can lead to a rebuild that destroys this very button; the click
    // must have finished by then. The identifier is captured by value since entries_ may have been
    // replaced before the call runs.
    connect(
        button.get(), &QPushButton::clicked, this, [this, mac] { select_(mac); }, Qt::QueuedConnection);
    tabs_.push_back({index, std::move(button)});
  }
  tabs_shown_ = std::move(wanted);
}

void DeviceTabs::set_labels(int length) {
  for (Tab& tab : tabs_) {
    const QString& name = entries_[tab.index].full_name;
    const QString label =
        literal_text(compact_device_name(name, length == 0 ? std::numeric_limits<int>::max() : length));
    if (tab.button->text() != label) {
      tab.button->setText(label);
    }
  }
}

void DeviceTabs::fit_to_width() {
  Plan shown = planned_;
  // Before the area is laid out its width means nothing: every planned tab
  // shows, under its shortest label.
  if (!isVisible()) {
    set_labels(SHORTEST_LABEL);
  } else {
    const auto tab_width = [this](std::size_t place) { return tabs_[place].button->sizeHint().width(); };
    // Measured on the real button, so that font and style count, and its text is put back
    // afterwards.
    const auto button_width = [this](std::size_t hidden) {
      const QString text = overflow_text(hidden);
      const QString before = overflow_button_.text();
      overflow_button_.setText(text);
      const int width = overflow_button_.sizeHint().width();
      overflow_button_.setText(before);
      return width;
    };
    // Shortening comes before hiding: the first length at which all planned tabs fit wins. If none
    // does, the shortest labels stay and the last result says which tabs to hide.
    for (const int length : kLabelLengths) {
      set_labels(length);
      // Only the left margin is taken off, as the layout has none on the right: a width of 400
      // leaves 398.
      shown = fit(planned_, selected_index_, width() - kSideMargin, tab_width, button_width, kSpacing);
      if (shown.tabs == planned_.tabs) {
        break;  // every planned tab fits at this length
      }
    }
  }
  for (Tab& tab : tabs_) {
    const bool visible = std::find(shown.tabs.begin(), shown.tabs.end(), tab.index) != shown.tabs.end();
    // Tabs without room are hidden, not destroyed, so a wider window can bring them back without
    // make_tabs().
    tab.button->setHidden(!visible);
  }
  set_menu_entries(shown.hidden);
  if (shown.hidden.empty()) {
    overflow_menu_.hide();
    overflow_button_.hide();
  } else {
    overflow_button_.setText(overflow_text(shown.hidden.size()));
    overflow_button_.show();
  }
  // Comes last, since it needs the final labels and visibility for the size hint.
  place_strip();
}

void DeviceTabs::set_menu_entries(const std::vector<std::size_t>& hidden) {
  std::vector<DeviceTabEntry> wanted;
  wanted.reserve(hidden.size());
  for (const std::size_t index : hidden) {
    wanted.push_back(entries_[index]);
  }
  // An equal list leaves the menu alone, so a refresh does not disturb the entry the user is
  // pointing at.
  if (wanted == menu_shown_) {
    return;
  }
  // Refilled in place: an open menu stays open with the new entries.
  overflow_menu_.clear();
  for (const DeviceTabEntry& entry : wanted) {
    QAction* action = overflow_menu_.addAction(health_mark(entry.health), literal_text(entry.full_name));
    action->setToolTip(tooltip_text(entry));
    action->setProperty(style_names::HEALTH_PROPERTY, QLatin1String(health_property(entry.health)));
    const Mac mac = entry.mac;
    // Queued for the same reason as the tabs: the selection can refill the menu, and clear()
    // deletes the action that is still emitting.
    connect(
        action, &QAction::triggered, this, [this, mac] { select_(mac); }, Qt::QueuedConnection);
  }
  menu_shown_ = std::move(wanted);
}

}  // namespace tarnel
