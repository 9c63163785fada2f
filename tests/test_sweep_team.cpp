// The sweep's own team: every thread runs the work once per call, a failure
// on any thread comes back to the caller, and the team is usable after it;
// and the run's loops over rows on a team of their own.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "engine/sweep_team.h"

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
