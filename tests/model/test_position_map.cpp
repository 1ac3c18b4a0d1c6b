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

  // Filling a chunk's gaps out of order keeps every value at its position.
  for (const std::int64_t p : {3, 1, 6, 2, 5, 4}) {
    m.insert_or_assign(p, static_cast<int>(p));
  }
  for (std::int64_t p = 0; p <= 7; ++p) {
    ASSERT_NE(m.find(p), nullptr) << p;
    EXPECT_EQ(*m.find(p), p == 7 ? 70 : p) << p;
  }
  m.insert_or_assign(2, 20);
  EXPECT_EQ(*m.find(2), 20);
  EXPECT_EQ(*m.find(3), 3);
  EXPECT_EQ(m.size(), positions.size() + 6);

  // Forgetting one value leaves its neighbours' values in place.
  EXPECT_TRUE(m.erase(3));
  EXPECT_FALSE(m.erase(3));
  EXPECT_FALSE(m.erase(9999));
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ(*m.find(4), 4);
  EXPECT_EQ(*m.find(2), 20);
  EXPECT_TRUE(m.erase(1000000));
  EXPECT_EQ(m.size(), positions.size() + 4);
  m.insert_or_assign(3, 3);
  m.insert_or_assign(1000000, 1000000);

  const PositionMap<int> copy = m;
  m.insert_or_assign(8, 8);
  EXPECT_FALSE(copy.contains(8));
  EXPECT_EQ(copy.size(), positions.size() + 6);
}

TEST(PositionMap, WalksFromAPositionInsideOrBetweenChunks) {
  PositionMap<int> m;
  for (const std::int64_t p : {-300, -1, 0, 7, 255, 256, 1000000}) {
    m.insert_or_assign(p, 0);
  }
  const auto from = [&m](std::int64_t start, std::size_t most) {
    std::vector<std::int64_t> out;
    m.for_each_from(start, [&](std::int64_t p, const int&) {
      out.push_back(p);
      return out.size() < most;
    });
    return out;
  };
  EXPECT_EQ(from(-2, 99), (std::vector<std::int64_t>{-1, 0, 7, 255, 256, 1000000}));
  EXPECT_EQ(from(8, 99), (std::vector<std::int64_t>{255, 256, 1000000}));
  EXPECT_EQ(from(256, 1), (std::vector<std::int64_t>{256}));
  EXPECT_EQ(from(257, 99), (std::vector<std::int64_t>{1000000}));
  EXPECT_TRUE(from(1000001, 99).empty());
}

}  // namespace
}  // namespace tarnel
