#include "support/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <QApplication>
#include <QtGlobal>

namespace tarnel::test {

namespace {

class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Run by hand the program has no CTest environment and maybe no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  std::array<char, 13> name_{"tarnel-tests"};
  std::array<char*, 2> argv_{name_.data(), nullptr};
  std::unique_ptr<QApplication> application_;
};

// gtest owns the environments it is given.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtApplicationEnvironment>().release());

}  // namespace

void ensure_qt_application() { ASSERT_NE(QApplication::instance(), nullptr); }

}  // namespace tarnel::test
