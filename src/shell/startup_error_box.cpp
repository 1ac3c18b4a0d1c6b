/*
 * Writes and flushes the message to stderr before the box exists, so the text is out even while
 * the box waits for an answer.
 */
#include "shell/startup_error_box.h"

#include <iostream>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace tarnel {

namespace {

bool headless_platform() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

void show_startup_error(const std::string& message) {
  std::cerr << "tarnel: " << message << std::endl;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("TARNEL"), QString::fromStdString(message),
                  QMessageBox::Ok);
  if (headless_platform()) {
    box.show();
    // One pass over pending events lets the box appear before it is closed.
    QCoreApplication::processEvents();
    box.close();
    return;
  }
  box.exec();
}

}  // namespace tarnel
