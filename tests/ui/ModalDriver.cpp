#include "ModalDriver.h"

#include <algorithm>
#include <memory>

#include <QAbstractButton>

namespace tarnel::test {

ModalDriver::ModalDriver() {
  timer_.setInterval(1);
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start();
}

ModalDriver::~ModalDriver() {
  timer_.stop();
  for (const Handler& handler : handlers_) {
    ADD_FAILURE() << "expected a modal " << handler.what << " that never opened";
  }
}

void ModalDriver::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) {
    return;
  }
  seen_.erase(std::remove_if(seen_.begin(), seen_.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
              seen_.end());
  // A dialog already handled stays active while a box it opened is shown.
  if (std::find(seen_.begin(), seen_.end(), modal) != seen_.end()) {
    return;
  }
  seen_.emplace_back(modal);
  const auto close = [](QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
      dialog->reject();
    } else {
      widget->close();
    }
  };
  if (handlers_.empty()) {
    ADD_FAILURE() << "unexpected modal " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\"";
    close(modal);
    return;
  }
  // The handler runs from a timer of its own: a box it opens runs a nested
  // loop, in which this poll's timer must fire again (Qt never re-enters a
  // timer that is still being handled).
  auto handler = std::make_shared<Handler>(std::move(handlers_.front()));
  handlers_.pop_front();
  QTimer::singleShot(0, modal, [handler, modal, close] {
    if (!handler->run(*modal)) {
      ADD_FAILURE() << "expected a modal " << handler->what << ", got " << modal->metaObject()->className() << " \""
                    << modal->windowTitle().toStdString() << "\"";
      close(modal);
    }
  });
}

std::function<void(QMessageBox&)> press(BoxSeen& seen, QMessageBox::StandardButton button) {
  return [&seen, button](QMessageBox& box) {
    seen = {box.windowTitle(), box.text(), box.icon(), box.parentWidget(),
            box.defaultButton() != nullptr ? box.defaultButton()->text() : QString()};
    QAbstractButton* target = button == QMessageBox::NoButton ? nullptr : box.button(button);
    if (target == nullptr && !box.buttons().isEmpty()) {
      target = box.buttons().front();
    }
    if (target != nullptr) {
      target->click();
    } else {
      box.reject();
    }
  };
}

}  // namespace tarnel::test
