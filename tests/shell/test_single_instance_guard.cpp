/*
 * Checks that one instance per identifier is primary and that later ones can ask it to show its
 * window. A guard claims its place on construction and gives it up on close or destruction;
 * request_show leaves a request which the primary collects with poll_show_request. The fixture
 * points XDG_RUNTIME_DIR at a temporary folder.
 */
#include <gtest/gtest.h>


#include "shell/SingleInstanceGuard.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(SingleInstanceNames, Sanitised) {
  EXPECT_EQ(SingleInstanceGuard::mutex_name("Tarnel.Desktop"), "Tarnel.Desktop.Singleton.v1");
  EXPECT_EQ(SingleInstanceGuard::event_name("Tarnel.Desktop"), "Tarnel.Desktop.Show.v1");
  EXPECT_EQ(SingleInstanceGuard::mutex_name("Mi App\\X"), "Mi_App_X.Singleton.v1");
  EXPECT_EQ(SingleInstanceGuard::event_name("Mi App\\X"), "Mi_App_X.Show.v1");
  EXPECT_EQ(SingleInstanceGuard::sanitised_id("Cámara-1_a/b:c"), "Cámara-1_a_b_c");
  EXPECT_EQ(SingleInstanceGuard::sanitised_id("温度"), "温度");
  // The literal is split because a hex escape would otherwise take the following "b" as another
  // digit.
  EXPECT_EQ(SingleInstanceGuard::sanitised_id("a\xFF" "b"), "a_b");  // a stray byte is not a letter
}

// Each test uses its own runtime folder, so a running Tarnel is never touched.
class SingleInstance : public testing::Test {
 protected:
  // Must be declared before runtime_, which reads its path during construction.
  test::TempDir dir_;
  const test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
};

TEST_F(SingleInstance, SecondStartAsksTheFirstToShowItself) {
  SingleInstanceGuard first("Tarnel.Test");
  ASSERT_TRUE(first.is_primary());
  EXPECT_FALSE(first.poll_show_request());

  SingleInstanceGuard second("Tarnel.Test");
  EXPECT_FALSE(second.is_primary());
  second.request_show();
  // The request has to outlive its sender, as the second program ends right after asking.
  second.close();
  EXPECT_TRUE(first.poll_show_request());
  // A poll uses up the pending request, so the window is not shown again.
  EXPECT_FALSE(first.poll_show_request());
}

TEST_F(SingleInstance, RequestsWithinOnePollMergeIntoOne) {
  SingleInstanceGuard first("Tarnel.Test");
  for (int i = 0; i < 3; ++i) {
    SingleInstanceGuard other("Tarnel.Test");
    other.request_show();
  }
  EXPECT_TRUE(first.poll_show_request());
  EXPECT_FALSE(first.poll_show_request());
}

TEST_F(SingleInstance, AfterTheFirstEndsTheNextStartIsFirst) {
  {
    SingleInstanceGuard first("Tarnel.Test");
    ASSERT_TRUE(first.is_primary());
  }
  // Leaving the scope above released the identifier, so this guard becomes primary and receives
  // the requests that follow.
  SingleInstanceGuard next("Tarnel.Test");
  EXPECT_TRUE(next.is_primary());
  SingleInstanceGuard other("Tarnel.Test");
  EXPECT_FALSE(other.is_primary());
  other.request_show();
  EXPECT_TRUE(next.poll_show_request());
}

TEST_F(SingleInstance, OtherIdentifiersRunSideBySide) {
  SingleInstanceGuard a("Tarnel.Test");
  SingleInstanceGuard b("Tarnel.Otro");
  EXPECT_TRUE(a.is_primary());
  EXPECT_TRUE(b.is_primary());
}

TEST_F(SingleInstance, ShowRequestWithoutAFirstInstanceIsDropped) {
  SingleInstanceGuard first("Tarnel.Test");
  // Created while first still holds the identifier, so it is not primary and does not become so
  // when first closes.
  SingleInstanceGuard second("Tarnel.Test");
  first.close();
  second.request_show();  // nobody listens: silently dropped
  EXPECT_FALSE(first.poll_show_request());
}

}  // namespace
}  // namespace tarnel
