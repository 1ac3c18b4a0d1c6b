/*
 * Checks PositionMap, an ordered map from signed positions to values stored in chunks of 256
 * positions. Tests insert positions on both sides of chunk edges and then compare lookups, sizes
 * and walks with what was put in. Walks hand over single values or runs of neighbouring ones, and
 * they go on for as long as the callback returns true.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/PositionMap.h"

namespace tarnel {
namespace {

TEST(PositionMap, WalksBothWaysAcrossChunksAndNegativePositions) {
  PositionMap<int> m;
  // Unsorted on purpose, with 255 and 256 on either side of a chunk edge and -1 and 0 on either
  // side of another.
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
    // The third call returns false, so that position is still delivered and the walk ends after
    // it.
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
  // Six new positions, 1 to 6; overwriting 2 and 7 adds nothing to the size.
  EXPECT_EQ(m.size(), positions.size() + 6);

  // Forgetting one value leaves its neighbours' values in place.
  EXPECT_TRUE(m.erase(3));
  EXPECT_FALSE(m.erase(3));
  EXPECT_FALSE(m.erase(9999));
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ(*m.find(4), 4);
  EXPECT_EQ(*m.find(2), 20);
  EXPECT_TRUE(m.erase(1000000));
  // 13 held minus the erased 3 and 1000000 leaves 11; the failed erases do not count.
  EXPECT_EQ(m.size(), positions.size() + 4);
  m.insert_or_assign(3, 3);
  m.insert_or_assign(1000000, 1000000);

  const PositionMap<int> copy = m;
  m.insert_or_assign(8, 8);
  // The copy owns its values: position 8, added to the original later, does not appear in it.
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
  // A start that is not held begins at the next held position, here -1.
  EXPECT_EQ(from(-2, 99), (std::vector<std::int64_t>{-1, 0, 7, 255, 256, 1000000}));
  EXPECT_EQ(from(8, 99), (std::vector<std::int64_t>{255, 256, 1000000}));
  EXPECT_EQ(from(256, 1), (std::vector<std::int64_t>{256}));
  // Nothing follows 256 in its chunk, so the walk has to move on to a later one.
  EXPECT_EQ(from(257, 99), (std::vector<std::int64_t>{1000000}));
  EXPECT_TRUE(from(1000001, 99).empty());
}

// Runs of consecutive positions, as the chart's walk takes them: each with
// its values in order, cut at holes and at the chunks' edges.
TEST(PositionMap, WalksRunsOfConsecutivePositions) {
  PositionMap<int> m;
  const auto hold = [&m](std::int64_t from, std::int64_t to) {
    for (std::int64_t p = from; p < to; ++p) {
      m.insert_or_assign(p, static_cast<int>(p * 10));
    }
  };
  hold(-3, 3);                                                      // across the edge of two chunks
  hold(60, 70);                                                     // across a word of the mask
  hold(250, 300);                                                   // across a chunk's edge
  hold(511, 512);                                                   // the last slot of a chunk
  hold(1024, 1280);                                                 // a whole chunk
  using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;  // first position, how many
  const auto runs = [&m](std::optional<std::int64_t> from, std::size_t most) {
    Runs out;
    const auto take = [&](std::int64_t first, std::span<const int> values) {
      // Each value is ten times its position, so a run with a wrong start or shifted values fails
      // here.
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], (first + static_cast<std::int64_t>(i)) * 10) << first << "+" << i;
      }
      out.emplace_back(first, static_cast<std::int64_t>(values.size()));
      return out.size() < most;
    };
    if (from) {
      m.for_each_run_from(*from, take);
    } else {
      m.for_each_run(take);
    }
    return out;
  };
  // 250 to 299 is split at 256 into 6 and 44 values, and -3 to 2 at 0 into 3 and 3. 60 to 69 stays
  // whole, as a mask word edge does not cut a run.
  const Runs all = {{-3, 3}, {0, 3}, {60, 10}, {250, 6}, {256, 44}, {511, 1}, {1024, 256}};
  EXPECT_EQ(runs(std::nullopt, 99), all);
  EXPECT_EQ(runs(std::nullopt, 2), (Runs{{-3, 3}, {0, 3}}));
  // A start inside a run yields just the rest of it: -2 and -1.
  EXPECT_EQ(runs(-2, 99).front(), (std::pair<std::int64_t, std::int64_t>{-2, 2}));
  EXPECT_EQ(runs(65, 2), (Runs{{65, 5}, {250, 6}}));
  EXPECT_EQ(runs(70, 1), (Runs{{250, 6}}));
  EXPECT_EQ(runs(300, 99), (Runs{{511, 1}, {1024, 256}}));
  // 1279 is the last slot of its chunk, so the run has one value, and starting one further finds
  // nothing.
  EXPECT_EQ(runs(1279, 99), (Runs{{1279, 1}}));
  EXPECT_TRUE(runs(1280, 99).empty());
  bool called = false;
  // The assignment both records the call and returns true.
  PositionMap<int>{}.for_each_run([&called](std::int64_t, std::span<const int>) { return called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tarnel
