#include "shell_gui_support.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QtGlobal>

namespace tarnel::test {

namespace {

// The application lives from before the first test to after the last one and
// goes before main returns: Qt's own statics must outlive it.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  std::array<char, 12> name_{"tests_shell"};
  std::array<char*, 2> argv_{name_.data(), nullptr};
  std::unique_ptr<QApplication> application_;
};

// gtest owns the environments it is given.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtApplicationEnvironment>().release());

}  // namespace

void ensure_qt_application() { ASSERT_NE(QApplication::instance(), nullptr); }

std::vector<std::string> log_view_lines(MainWindow& window) {
  std::vector<std::string> lines;
  if (window.diagnostics() == nullptr) {
    return lines;
  }
  const QTextDocument* document = window.diagnostics()->log_view().document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (!block.text().isEmpty()) {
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
    const auto close = line.find("] ", 24);
    texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return texts;
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    old_ = old;
  }
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace tarnel::test
