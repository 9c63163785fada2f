// The sweep's own team: every thread runs the work once per call, a failure
// on any thread comes back to the caller, and the team is usable after it;
// and the run's loops over rows on a team of their own.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/sweep_team.h"

using namespace kinflow;

TEST(SweepTeam, EveryThreadRunsEachCallOnceAndFailuresReachTheCaller) {
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    SweepTeam team(threads);
    ASSERT_EQ(team.size(), threads);
    std::vector<std::atomic<int>> runs(threads);
    for (int call = 0; call < 50; ++call) {
      team.run([&](int t) { runs[t].fetch_add(1); });
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(runs[t].load(), 50) << t;

    // The last thread fails: the call throws its exception once all are done.
    std::atomic<int> finished{0};
    EXPECT_THROW(team.run([&](int t) {
      finished.fetch_add(1);
      if (t == threads - 1) throw std::runtime_error("lost a reach");
    }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), threads);
    // And the next call runs as before.
    team.run([&](int t) { runs[t].fetch_add(1); });
    for (int t = 0; t < threads; ++t) EXPECT_EQ(runs[t].load(), 51) << t;
  }
}

// The run's whole-grid loops: every row once, whatever the thread count and
// however few rows there are.
TEST(SweepTeam, ForEachRowVisitsEveryRowOnce) {
  const int defaultThreads = omp_get_max_threads();
  for (int threads : {1, 2, 3}) {
    omp_set_num_threads(threads);
    for (int rows : {0, 1, 2, 5, 100}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << rows << " rows");
      std::vector<std::atomic<int>> visits(static_cast<std::size_t>(rows));
      forEachRow(rows, [&](int r) { visits[static_cast<std::size_t>(r)].fetch_add(1); });
      for (int r = 0; r < rows; ++r) EXPECT_EQ(visits[static_cast<std::size_t>(r)].load(), 1) << r;
    }
  }
  omp_set_num_threads(defaultThreads);
}

// Set-up's sort: element for element std::sort's, for sizes below one block,
// across a few blocks and with a block count that is not a power of two.
TEST(SweepTeam, SortOnTeamGivesStdSortsOrder) {
  const int defaultThreads = omp_get_max_threads();
  struct Item {
    std::uint32_t level;
    std::uint32_t cell;  // distinct
  };
  const auto less = [](const Item& a, const Item& b) {
    return a.level != b.level ? a.level < b.level : a.cell < b.cell;
  };
  for (int threads : {1, 2, 3, 5}) {
    omp_set_num_threads(threads);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{100003},
                          std::size_t{200000}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << n << " items");
      std::vector<Item> items(n);
      std::uint32_t state = 12345;
      for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        items[i] = {state >> 28, static_cast<std::uint32_t>(n - i)};  // 16 levels, many per level
      }
      std::vector<Item> expected = items;
      std::sort(expected.begin(), expected.end(), less);
      sortOnTeam(items, less);
      bool same = items.size() == expected.size();
      for (std::size_t i = 0; same && i < n; ++i) {
        same = items[i].level == expected[i].level && items[i].cell == expected[i].cell;
      }
      EXPECT_TRUE(same);
    }
  }
  omp_set_num_threads(defaultThreads);
}
