// The plan that shares basins out among ranks: largest work first onto the
// least-loaded rank, every tie settled the same way, so every rank computes
// the same plan.
#include <gtest/gtest.h>

#include "order/basin_plan.h"

namespace {

TEST(BasinPlan, LargestFirstOntoTheLeastLoadedRank) {
  struct Case {
    const char* name;
    std::vector<BasinWork> basins;
    int ranks;
    std::vector<int> rankOf;
    std::vector<std::uint64_t> load;
  };
  const Case cases[] = {
      // 7 -> 0, 5 -> 1, 4 -> 1 (9), 3 -> 0 (10), 1 -> 1 (10).
      {"by hand", {{10, 3}, {11, 7}, {12, 1}, {13, 5}, {14, 4}}, 2, {0, 0, 1, 1, 1}, {10, 10}},
      // Equal work: the smaller outlet first; equal load: the lower rank.
      {"ties", {{30, 2}, {20, 2}, {10, 2}}, 2, {0, 1, 0}, {4, 2}},
      {"more ranks than basins", {{5, 9}, {6, 1}}, 4, {0, 1}, {9, 1, 0, 0}},
      {"one rank", {{5, 9}, {6, 1}}, 1, {0, 0}, {10}},
      {"no basins", {}, 3, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BasinPlan plan = planBasins(c.basins, c.ranks);
    EXPECT_EQ(plan.rankOf, c.rankOf);
    EXPECT_EQ(plan.load, c.load);
  }
}

TEST(BasinPlan, BalanceAndBound) {
  // Loads 8 and 6 + 4 (mean 9); the largest basin is 8 of 18.
  const BasinPlan plan = planBasins({{1, 8}, {2, 6}, {3, 4}}, 2);
  EXPECT_EQ(plan.load, (std::vector<std::uint64_t>{8, 10}));
  EXPECT_DOUBLE_EQ(imbalance(plan), 10.0 / 9.0);
  EXPECT_DOUBLE_EQ(speedUpBound(plan), 2.25);
  EXPECT_EQ(planLine(plan),
            "MPI: 2 ranks, 3 basins; the largest rank's work is 1.111 x the mean (10 against 9 "
            "node updates a month); the largest basin bounds the speed-up at 2.2 x");
}

}  // namespace
