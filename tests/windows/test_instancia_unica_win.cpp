// The single-instance guard between two Windows processes: named kernel
// objects of the session, seen from another program.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "shell/SingleInstanceGuard.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;

// An identifier of this test run alone: the objects are the whole session's.
std::string identificador() { return "Tarnel.Prueba." + std::to_string(std::random_device{}()); }

class InstanciaUnica : public testing::Test {
 protected:
  test::ChildProcess otra(const std::string& id, const char* carpeta) {
    const auto salida = dir_ / carpeta;
    std::filesystem::create_directories(salida);
    return test::ChildProcess(TARNEL_INSTANCIA_PRUEBA, {id}, {}, salida);
  }

  test::TempDir dir_;
  const std::string id_ = identificador();
};

TEST_F(InstanciaUnica, ASecondProcessFindsTheFirstAndAsksItToShow) {
  SingleInstanceGuard primera(id_);
  ASSERT_TRUE(primera.is_primary());
  EXPECT_FALSE(primera.poll_show_request());

  auto segunda = otra(id_, "segunda");
  EXPECT_EQ(segunda.wait(20s), 3) << segunda.stderr_text();
  EXPECT_TRUE(test::eventually([&] { return primera.poll_show_request(); }));
  EXPECT_FALSE(primera.poll_show_request());
}

TEST_F(InstanciaUnica, AfterTheFirstEndsTheNextStartIsFirst) {
  {
    SingleInstanceGuard primera(id_);
    ASSERT_TRUE(primera.is_primary());
  }
  // Another process is now the first one, and hears this one's request.
  auto siguiente = otra(id_, "siguiente");
  ASSERT_TRUE(test::eventually([&] { return siguiente.stdout_text().starts_with("primera"); }, 20s))
      << siguiente.stderr_text();
  SingleInstanceGuard esta(id_);
  EXPECT_FALSE(esta.is_primary());
  esta.request_show();
  EXPECT_EQ(siguiente.wait(20s), 0);
  EXPECT_NE(siguiente.stdout_text().find("mostrar"), std::string::npos);

  // It has ended: the objects went with it.
  esta.close();
  SingleInstanceGuard despues(id_);
  EXPECT_TRUE(despues.is_primary());
}

}  // namespace
}  // namespace tarnel
