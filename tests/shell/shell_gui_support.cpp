/*
 * Reads back what the shell logged, from the view on screen or from the file, and strips the
 * stamps so that tests can compare plain texts.
 */
#include "shell_gui_support.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <QTextBlock>

namespace tarnel::test {

std::vector<std::string> log_view_lines(MainWindow& window) {
  std::vector<std::string> lines;
  if (window.diagnostics() == nullptr) {
    return lines;
  }
  const QTextDocument* document = window.diagnostics()->log_view().document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (!block.text().isEmpty()) {
      // The stamp "[HH:MM:SS.mmm] " takes 15 characters.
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
    // Position 24 is the "[" after the date and time. A line without a closing "] ", such as the
    // second line of an entry, is kept whole.
    const auto close = line.find("] ", 24);
    texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return texts;
}

}  // namespace tarnel::test
