/*
 * Reads back what the shell shows and writes, so that tests can compare plain texts. One function
 * takes the entries from the diagnostics view, another takes them from a log file, and both cut
 * off the stamp. A third triggers a menu entry and rejects the modal box it opens, which would
 * otherwise block the test.
 */
#include "shell_gui_support.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTextBlock>
#include <QTimer>

namespace tarnel::test {

std::vector<std::string> log_view_lines(MainWindow& window) {
  std::vector<std::string> lines;
  if (window.diagnostics() == nullptr) {
    return lines;
  }
  const QTextDocument* document = window.diagnostics()->log_view().document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (!block.text().isEmpty()) {
      // The stamp "[HH:MM:SS.mmm] " takes 15 characters: two brackets, twelve of time and a blank.
      lines.push_back(block.text().mid(15).toStdString());
    }
  }
  return lines;
}

std::vector<std::string> log_file_texts(const std::filesystem::path& file) {
  // "2025-03-04 09:15:02.123 [Thread] text"
  std::vector<std::string> texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // The stamp is 23 characters and a blank, so index 24 is the bracket that opens the thread
    // name.
    const auto close = line.find("] ", 24);
    texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return texts;
}

// Triggers the entry and closes, unanswered, the first modal dialog it opens.
std::optional<ModalSeen> trigger_catching_modal(QAction& action) {
  std::optional<ModalSeen> seen;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || seen) {
      return;
    }
    const auto* box = qobject_cast<QMessageBox*>(modal);
    seen = ModalSeen{modal->windowTitle(), box != nullptr ? box->text() : QString()};
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  // The timer must run before the trigger, which does not return while a modal dialog is open; the
  // dialog's own event loop fires the poll.
  poll.start();
  action.trigger();
  // Commands queued by the entry (the tabs' selection, the tray's commands) run now.
  for (int turn = 0; turn < 10; ++turn) {
    QCoreApplication::processEvents();
  }
  poll.stop();
  return seen;
}

}  // namespace tarnel::test
