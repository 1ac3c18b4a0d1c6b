#pragma once
// What the shell's Qt tests share: the lines of the log view and of a log
// file; and, through the support library, the QApplication, an engine state
// with fixed values and environment variables set for a test.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QString>

#include "support/ScopedEnv.h"
#include "support/qt/FixedSyncState.h"
#include "support/qt/QtTestApplication.h"
#include "ui/MainWindow.h"

namespace tarnel::test {

// The log view's entries without their "[HH:MM:SS.mmm] " stamp; empty in usuario mode.
std::vector<std::string> log_view_lines(MainWindow& window);
// The texts of a log file's entries, without date, time and thread.
std::vector<std::string> log_file_texts(const std::filesystem::path& file);

// What a modal dialog showed before it was closed unanswered.
struct ModalSeen {
  QString title;
  QString text;  // a message box's text
};

// Triggers the entry and closes, unanswered, the first modal dialog it opens.
std::optional<ModalSeen> trigger_catching_modal(QAction& action);

}  // namespace tarnel::test
