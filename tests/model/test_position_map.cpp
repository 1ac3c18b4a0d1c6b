#include <gtest/gtest.h>

#include <vector>

#include "model/PositionMap.h"

namespace tarnel {
namespace {

TEST(PositionMap, WalksBothWaysAcrossChunksAndNegativePositions) {
  PositionMap<int> m;
  const std::vector<std::int64_t> positions = {-300, -1, 0, 255, 256, 1000000, 7};
  for (const auto p : positions) {
    m.insert_or_assign(p, static_cast<int>(p));
  }
  m.insert_or_assign(7, 70);
  EXPECT_EQ(m.size(), positions.size());
  std::vector<std::int64_t> forward;
  m.for_each([&](std::int64_t p, int& v) {
    forward.push_back(p);
    EXPECT_EQ(v, p == 7 ? 70 : p);
    return true;
  });
  EXPECT_EQ(forward, (std::vector<std::int64_t>{-300, -1, 0, 7, 255, 256, 1000000}));
  std::vector<std::int64_t> backward;
  m.for_each_reverse([&](std::int64_t p, const int&) {
    backward.push_back(p);
    return backward.size() < 3;
  });
  EXPECT_EQ(backward, (std::vector<std::int64_t>{1000000, 256, 255}));
  EXPECT_FALSE(m.contains(8));
  EXPECT_EQ(*m.find(-1), -1);

  const PositionMap<int> copy = m;
  m.insert_or_assign(8, 8);
  EXPECT_FALSE(copy.contains(8));
  EXPECT_EQ(copy.size(), positions.size());
}

}  // namespace
}  // namespace tarnel
