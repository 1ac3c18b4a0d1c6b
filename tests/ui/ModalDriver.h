#pragma once
// Drives the real modal dialogs a command opens: each expected dialog is
// handled, in order, from inside its own event loop once it is shown. A modal
// dialog that nobody expected fails the test and is closed, so a wrong path
// never hangs the suite.

#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnel::test {

class ModalDriver {
 public:
  ModalDriver();
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  // The next modal dialog must be a W; `handle` fills it in and closes it.
  template <class W>
  void expect(std::function<void(W&)> handle) {
    handlers_.push_back({typeid(W).name(), [handle = std::move(handle)](QWidget& widget) {
                           auto* typed = qobject_cast<W*>(&widget);
                           if (typed == nullptr) {
                             return false;
                           }
                           handle(*typed);
                           return true;
                         }});
  }
  std::size_t pending() const { return handlers_.size(); }

 private:
  struct Handler {
    std::string what;
    std::function<bool(QWidget&)> run;
  };
  void poll();

  std::deque<Handler> handlers_;
  std::vector<QPointer<QWidget>> seen_;
  QTimer timer_;
};

// What a message box showed, kept after it closed.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
  QString default_button;  // the text of the button Return presses
};

// Records the box and presses its button of that role (its only button by default).
std::function<void(QMessageBox&)> press(BoxSeen& seen, QMessageBox::StandardButton button = QMessageBox::NoButton);

}  // namespace tarnel::test
