// The day sweep's work units and groups on a store small enough to follow by
// hand, and the plan's invariants on larger stores for many unit sizes: every
// advanced reach once, a group's reaches never feeding one another, a unit's
// own upstream reaches in its earlier groups, every other feeder waited on
// and queued in an earlier unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/reach_store_builder.h"
#include "engine/store_subset.h"
#include "engine/sweep_plan.h"

using namespace kinflow;

namespace {

// A 6 x 7 grid (row 0 north). Row 2 is a river running east to its outlet
// at (2,5); (1,2) and (1,4) drain south into it, (3,3) and (3,4) north;
// (4,1) drains east into (4,2), a basin of its own. Slots, by flowAcc then
// row: 0 (1,2), 1 (1,4), 2 (2,1), 3 (3,3), 4 (3,4), 5 (4,1) [flowAcc 1];
// 6 (4,2) [2]; 7 (2,2) [3]; 8 (2,3) [5]; 9 (2,4) [8]; 10 (2,5) [9].
ReachStore handStore() {
  struct Cell {
    int row, col, code, flowAcc;
  };
  const Cell cells[] = {{2, 1, 3, 1}, {1, 2, 5, 1}, {2, 2, 3, 3}, {3, 3, 1, 1},
                        {2, 3, 3, 5}, {1, 4, 5, 1}, {3, 4, 1, 1}, {2, 4, 3, 8},
                        {2, 5, 0, 9}, {4, 1, 3, 1}, {4, 2, 0, 2}};
  ReachStoreBuilder builder(6, 7, 2);
  for (const Cell& c : cells) {
    Reach reach{};
    reach.step = {100.0, 6.0, 0.5};
    reach.reachLength = 400.0;
    reach.width = 900.0f;
    builder.add(c.row, c.col, c.code, c.flowAcc, true, reach);
  }
  std::string fault;
  ReachStore store = builder.finish(0.5, 10, fault);
  EXPECT_EQ(fault, "");
  return store;
}

using Slots = std::vector<std::uint32_t>;

// Units and groups as lists of slots, in queue order.
std::vector<std::vector<Slots>> unitsOf(const SweepPlan& plan) {
  std::vector<std::vector<Slots>> units;
  for (std::uint32_t u = 0; u < plan.units(); ++u) {
    units.emplace_back();
    for (std::uint32_t g = plan.unitStart[u]; g < plan.unitStart[u + 1]; ++g) {
      units.back().emplace_back(plan.order.begin() + plan.groupStart[g],
                                plan.order.begin() + plan.groupStart[g + 1]);
    }
  }
  return units;
}

TEST(SweepPlan, HandMadeStoreByHand) {
  const ReachStore store = handStore();
  ASSERT_EQ(store.advanced, 11u);
  ASSERT_EQ(store.slotOf[2 * 7 + 3], 8);
  struct Case {
    std::uint32_t target;
    int lanes;
    std::vector<std::vector<Slots>> units;
    Slots waits;  // per group with any, in plan order
  };
  const Case cases[] = {
      // (2,3) roots a unit of 5 and feeds the outlet's unit of 4; the small
      // basin is a bin. Farthest from the root first; the feeder's unit first.
      {4, 2, {{{0, 2}, {3, 7}, {8}}, {{5}, {6}}, {{1, 4}, {9}, {10}}}, {8}},
      {4, 8, {{{0, 2, 3}, {7}, {8}}, {{5}, {6}}, {{1, 4}, {9}, {10}}}, {8}},
      // One unit per reach: every link crosses units; farthest from the
      // outlet first.
      {1,
       8,
       {{{0}}, {{2}}, {{3}}, {{7}}, {{1}}, {{4}}, {{8}}, {{5}}, {{9}}, {{6}}, {{10}}},
       {0, 2, 7, 3, 1, 8, 4, 5, 9}},
      // Everything in one bin: both basins, no waits.
      {100, 8, {{{0, 1, 2, 3, 4, 5}, {6, 7}, {8}, {9}, {10}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target << ", lanes " << c.lanes);
    const SweepPlan plan = planSweep(store, c.target, c.lanes);
    EXPECT_EQ(unitsOf(plan), c.units);
    EXPECT_EQ(plan.waits, c.waits);
  }
}

// The invariants on a store, for a plan of the given sizes.
void checkPlan(const ReachStore& store, std::uint32_t target, int lanes) {
  SCOPED_TRACE(testing::Message() << "target " << target << ", lanes " << lanes);
  const SweepPlan plan = planSweep(store, target, lanes);
  const std::uint32_t n = store.advanced;
  ASSERT_EQ(plan.order.size(), n);
  Slots sorted = plan.order;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t s = 0; s < n; ++s) ASSERT_EQ(sorted[s], s) << "every advanced slot once";

  std::vector<std::uint32_t> unitOf(n), groupOf(n);
  for (std::uint32_t u = 0; u < plan.units(); ++u) {
    ASSERT_LT(plan.unitStart[u], plan.unitStart[u + 1]) << "no empty unit";
    for (std::uint32_t g = plan.unitStart[u]; g < plan.unitStart[u + 1]; ++g) {
      ASSERT_GT(plan.groupStart[g + 1], plan.groupStart[g]);
      ASSERT_LE(plan.groupStart[g + 1] - plan.groupStart[g], static_cast<std::uint32_t>(lanes));
      for (std::uint32_t i = plan.groupStart[g]; i < plan.groupStart[g + 1]; ++i) {
        unitOf[plan.order[i]] = u;
        groupOf[plan.order[i]] = g;
      }
    }
  }
  for (std::uint32_t g = 0; g < plan.groups(); ++g) {
    Slots expectedWaits;
    for (std::uint32_t i = plan.groupStart[g]; i < plan.groupStart[g + 1]; ++i) {
      const std::uint32_t s = plan.order[i];
      for (std::uint32_t k = store.reaches[s].upstreamBegin; k < store.upstreamEnd(s); ++k) {
        const std::uint32_t up = store.upstream[k];
        if (unitOf[up] == unitOf[s]) {
          ASSERT_LT(groupOf[up], g) << "slot " << up << " feeds slot " << s;
        } else {
          ASSERT_LT(unitOf[up], unitOf[s]) << "a feeding unit is queued first";
          expectedWaits.push_back(up);
        }
      }
    }
    const Slots waits(plan.waits.begin() + plan.waitStart[g],
                      plan.waits.begin() + plan.waitStart[g + 1]);
    ASSERT_EQ(waits, expectedWaits) << "group " << g;
  }
  // A pure function of its inputs.
  const SweepPlan again = planSweep(store, target, lanes);
  EXPECT_EQ(again.order, plan.order);
  EXPECT_EQ(again.groupStart, plan.groupStart);
  EXPECT_EQ(again.unitStart, plan.unitStart);
  EXPECT_EQ(again.waits, plan.waits);
}

// A seeded random forest of D8 rivers on a grid: every cell drains east,
// south-east or south, or now and then is an outlet.
ReachStore randomStore(int nRow, int nCol, unsigned seed) {
  std::vector<int> code(nRow * nCol, 0), flowAcc(nRow * nCol, 1);
  unsigned state = seed;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  for (int r = 0; r < nRow; ++r) {
    for (int c = 0; c < nCol; ++c) {
      // East (3), south-east (4) or south (5), or an outlet now and then.
      const int choice = static_cast<int>(next() % 16);
      int k = choice == 0 ? 0 : 3 + choice % 3;
      if (k == 3 && c + 1 >= nCol) k = 5;
      if (k == 4 && (c + 1 >= nCol || r + 1 >= nRow)) k = 0;
      if (k == 5 && r + 1 >= nRow) k = c + 1 < nCol ? 3 : 0;
      code[r * nCol + c] = k;
    }
  }
  // Accumulate in row-major order: every drain points east or south.
  for (int r = 0; r < nRow; ++r) {
    for (int c = 0; c < nCol; ++c) {
      const int k = code[r * nCol + c];
      if (k == 0) continue;
      const int dr = k == 3 ? 0 : 1, dc = k == 5 ? 0 : 1;
      flowAcc[(r + dr) * nCol + c + dc] += flowAcc[r * nCol + c];
    }
  }
  ReachStoreBuilder builder(nRow, nCol, 2);
  for (int r = 0; r < nRow; ++r) {
    for (int c = 0; c < nCol; ++c) {
      Reach reach{};
      reach.step = {100.0, 6.0, 0.5};
      reach.reachLength = 400.0;
      reach.width = 900.0f;
      builder.add(r, c, code[r * nCol + c], flowAcc[r * nCol + c], true, reach);
    }
  }
  std::string fault;
  ReachStore store = builder.finish(0.5, 10, fault);
  EXPECT_EQ(fault, "");
  return store;
}

TEST(SweepPlan, InvariantsOnRandomRivers) {
  checkPlan(handStore(), 3, 8);
  for (unsigned seed : {1u, 2u, 3u}) {
    const ReachStore store = randomStore(23, 31, seed);
    for (std::uint32_t target : {1u, 5u, 40u, 200u, 5000u}) {
      for (int lanes : {1, 4, 8}) checkPlan(store, target, lanes);
    }
  }
}

TEST(SweepPlan, FullGroupsOnAWideBasin) {
  // Away from each unit's narrow end near its root, groups are full.
  const ReachStore store = randomStore(60, 60, 7);
  const SweepPlan plan = planSweep(store, defaultUnitTarget(store.advanced), 8);
  EXPECT_GE(store.advanced, plan.groups() * 8 * 85 / 100) << plan.groups() << " groups";
}

// A store of some reaches with stand-ins for the others that feed them (see
// engine/store_subset.h): the plan sweeps each kept reach once, after its
// kept upstream reaches, and never waits on a stand-in, whose hours are
// filled before the day.
TEST(SweepPlan, StandInsAreNeverWaitedOn) {
  const ReachStore store = randomStore(23, 31, 5);
  std::vector<char> keep(store.advanced, 0);
  for (std::uint32_t s = 0; s < store.advanced; ++s)
    keep[s] = s % 3 != 0 || s + 40 > store.advanced;
  const StoreSubset subset = advancedSubset(store, keep);
  const ReachStore& mine = subset.store;
  ASSERT_GT(subset.standIn.size(), 10u);
  for (std::uint32_t target : {1u, 7u, 5000u}) {
    const SweepPlan plan = planSweep(mine, target, 8);
    Slots order = plan.order;
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), mine.advanced);
    for (std::uint32_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
    for (std::uint32_t w : plan.waits) EXPECT_LT(w, mine.advanced);
  }
}

}  // namespace
