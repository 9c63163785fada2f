// The plan that shares basins out among ranks: largest work first onto the
// least-loaded rank, every tie settled the same way, so every rank computes
// the same plan.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

#include "order/level_counter.h"
#include "order/basin_plan.h"
#include "order/basin_units.h"

using namespace kinflow;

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

TEST(BasinPlan, EqualWorkGoesDeeperFirst) {
  // Two units of 4: the deeper (outlet 9) first onto rank 0.
  const BasinPlan plan = planBasins({{1, 4, 0}, {9, 4, 2}, {5, 1, 0}}, 2);
  EXPECT_EQ(plan.rankOf, (std::vector<int>{1, 0, 0}));
}

TEST(BasinPlan, LinesOfACutPlan) {
  const BasinPlan plan = planBasins({{1, 8}, {2, 6}, {3, 4}}, 2);
  EXPECT_EQ(planLines(plan, {3, 0, 0, 0, 31, 1.8}), std::vector<std::string>{planLine(plan)});
  EXPECT_EQ(planLines(plan, {2, 1, 2, 1, 30, 1.75}),
            (std::vector<std::string>{
                "MPI: 2 ranks, 2 basins; the largest rank's work is 1.111 x the mean (10 against 9 "
                "node updates a month); the largest unit bounds the speed-up at 2.2 x",
                "MPI: 1 basin cut at confluences into 2 units, nested 1 deep; a month of 30 days "
                "takes 31 steps, which bound the speed-up at 1.8 x"}));
}

TEST(BasinPlan, PipelineBound) {
  // Nothing cut: ranks over the imbalance, 18 / 10.
  const BasinPlan whole = planBasins({{1, 8}, {2, 6}, {3, 4}}, 2);
  EXPECT_DOUBLE_EQ(pipelineBound({{1, 8}, {2, 6}, {3, 4}}, whole, 31), 1.8);
  // A tributary (depth 1) and its parent, 6 each over 3 days: steps 1 to 4
  // last 2 each on two ranks (12 / 8), 2, 4, 4, 2 on one (12 / 12).
  const std::vector<BasinWork> units = {{1, 6, 0}, {2, 6, 1}};
  BasinPlan plan;
  plan.rankOf = {0, 1};
  plan.load = {6, 6};
  EXPECT_DOUBLE_EQ(pipelineBound(units, plan, 3), 1.5);
  plan.rankOf = {0, 0};
  plan.load = {12, 0};
  EXPECT_DOUBLE_EQ(pipelineBound(units, plan, 3), 1.0);
}

constexpr std::uint32_t X = kNoReach;

TEST(BasinUnits, CutAtConfluencesByHand) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> down;
    std::uint64_t target;
    std::vector<int> unitOf, parent, depth;
    std::vector<std::uint64_t> cells;
    int cutBasins;
  };
  const Case cases[] = {
      // A chain of 6 cut into pairs from the top down: each pair feeds the next.
      {"chain", {1, 2, 3, 4, 5, X}, 2, {0, 0, 1, 1, 2, 2}, {1, 2, -1}, {2, 1, 0}, {2, 2, 2}, 1},
      // 0 and 1 join at 2, 2 and 3 at 4, then 5; reach 6 a basin of its own.
      // Target 3: the tributaries {0, 1, 2} and {3} are cut off first; the
      // small basin is one unit.
      {"confluence",
       {2, 2, 4, 4, 5, X, X},
       3,
       {2, 2, 2, 1, 3, 3, 0},
       {-1, 3, 3, -1},
       {0, 1, 1, 0},
       {1, 1, 3, 2},
       1},
      // Nothing above the target: every basin one unit, numbered from the last.
      {"no cut", {2, 2, X, X}, 3, {1, 1, 1, 0}, {-1, -1}, {0, 0}, {1, 3}, 0},
      // Target 8 (a tributary under a quarter of it waits): {0, 1, 2} and
      // {4..7} join the stem at 8 and are cut off; the single reach 3 stays
      // with what remains.
      {"small ones wait",
       {2, 2, 8, 8, 5, 6, 7, 8, 9, X},
       8,
       {1, 1, 1, 2, 0, 0, 0, 0, 2, 2},
       {2, 2, -1},
       {1, 1, 0},
       {4, 3, 3},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BasinUnits units = cutBasins(c.down, c.target);
    EXPECT_EQ(units.unitOf, c.unitOf);
    EXPECT_EQ(units.parent, c.parent);
    EXPECT_EQ(units.depth, c.depth);
    EXPECT_EQ(units.cells, c.cells);
    EXPECT_EQ(units.cutBasins, c.cutBasins);
  }
}

// Random forests: every unit is connected, at most the target, drains into
// a later-numbered parent, and its outlet is the one reach whose water leaves it.
TEST(BasinUnits, UnitsAreConnectedAndAtMostTheTarget) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    const std::uint32_t n = 50 + random() % 400;
    std::vector<std::uint32_t> down(n, X);
    for (std::uint32_t s = 0; s + 1 < n; ++s) {
      if (random() % 20 != 0) down[s] = s + 1 + random() % std::min<std::uint32_t>(5, n - s - 1);
    }
    const std::uint64_t target = 1 + random() % 60;
    const BasinUnits units = cutBasins(down, target);
    std::vector<std::uint64_t> cells(units.outlet.size(), 0);
    for (std::uint32_t s = 0; s < n; ++s) {
      const int u = units.unitOf[s];
      ASSERT_GE(u, 0);
      ++cells[u];
      const bool leaves = down[s] == X || units.unitOf[down[s]] != u;
      EXPECT_EQ(leaves, units.outlet[u] == s);
      if (leaves && down[s] != X) {
        EXPECT_EQ(units.parent[u], units.unitOf[down[s]]);
        EXPECT_GT(units.parent[u], u);
        EXPECT_EQ(units.depth[u], units.depth[units.parent[u]] + 1);
      }
    }
    EXPECT_EQ(cells, units.cells);
    for (std::uint64_t c : cells) EXPECT_LE(c, target);
  }
}

}  // namespace

// Hand-made grids, one row at a time: zero, negative and missing values are
// no level; repeats count once.
TEST(LevelCounter, HandMadeGridsRowByRow) {
  struct Case {
    int nRow, nCol;
    std::vector<int> flowAcc;
    int levels;
  };
  const Case cases[] = {
      {1, 7, {5, 1, 3, 1, 0, -9999, 5}, 3}, {7, 1, {5, 1, 3, 1, 0, -9999, 5}, 3},
      {2, 4, {1, 5, 0, 3, 5, 3, -1, 1}, 3}, {2, 2, {0, -9999, -1, 0}, 0},
      {2, 3, {7, 7, 7, 7, 0, 7}, 1},
  };
  for (const Case& k : cases) {
    LevelCounter counter;
    for (int r = 0; r < k.nRow; ++r) counter.add(k.flowAcc.data() + r * k.nCol, k.nCol);
    EXPECT_EQ(counter.levels(), k.levels) << k.nRow << " x " << k.nCol;
  }
}

// The level count taken while rasters stream past: the distinct positive
// values, whether small (marked) or large (sorted), seen once or many times,
// in rows of any length.
TEST(LevelCounter, CountsTheDistinctPositiveValues) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<int> values(1 + random() % 50000);
    for (int& v : values) {
      switch (random() % 4) {
        case 0:
          v = static_cast<int>(random() % 100) - 50;
          break;
        case 1:
          v = static_cast<int>(random() % 5000000);
          break;  // either side of the bitmap
        case 2:
          v = INT_MAX - static_cast<int>(random() % 3);
          break;
        default:
          v = 1 << 22;
          break;
      }
    }
    std::set<int> expected;
    for (int v : values) {
      if (v > 0) expected.insert(v);
    }
    LevelCounter counter;
    const std::size_t row = 1 + random() % 3000;
    for (std::size_t at = 0; at < values.size(); at += row) {
      counter.add(values.data() + at, std::min(row, values.size() - at));
    }
    EXPECT_EQ(counter.levels(), static_cast<int>(expected.size())) << trial;
  }
}
