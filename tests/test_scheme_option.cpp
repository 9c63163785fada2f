// --scheme on whole runs of tiny cases: the default is the linear scheme to
// the byte, the nonlinear scheme's balance closes with and without
// withdrawals that empty segments, its bytes do not depend on the threads,
// and a warm start refuses a state of the other scheme.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

std::string resultsOf(const TempDir& dir, const std::string& yyyymm) {
  return readFile(dir / ("output/" + yyyymm + "_dailyDischarge.bin")) +
         readFile(dir / ("output/" + yyyymm + "_maxDischargeInDay.bin"));
}

// Eight rivers in rows over 2 x 2 forcing cells, two months.
TinyCase rows(int spaceSteps, bool withdrawals) {
  TinyCase k = TinyCase::riverRows(10, 12, "0.03");
  k.startMonth = 1;
  k.endMonth = 2;
  k.spaceSteps = spaceSteps;
  if (withdrawals) {
    // Now and then an hour of -999 (a missing value): it empties whatever it
    // falls on, and a light negative drizzle takes less than is there.
    k.rate = [](int, int month, int d, int h, int r, int c) {
      if ((d * 24 + h + 5 * r + c) % 97 == 0) return -999.0f;
      if ((d + r) % 9 == 0) return -0.05f;
      return static_cast<float>((d * 24 + h + 7 * r + 3 * c) % 11) * 0.75f + month;
    };
  }
  return k;
}

TEST(SchemeOption, LinearIsTheDefaultToTheByte) {
  TempDir plain, named;
  const TinyCase k = rows(4, false);
  k.write(plain.path());
  k.write(named.path());
  const RunResult a = runIn(plain.path(), KINFLOW_EXE, "", "--water-balance");
  const RunResult b = runIn(named.path(), KINFLOW_EXE, "", "--water-balance --scheme linear");
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(a.out, b.out);
  for (const char* month : {"200001", "200002"}) {
    EXPECT_EQ(resultsOf(plain, month), resultsOf(named, month));
    const std::string balance = std::string("output/") + month + "_waterBalance.csv";
    EXPECT_EQ(readFile(plain / balance), readFile(named / balance));
    const std::string record = std::string("runRecords/") + month + ".txt";
    EXPECT_EQ(readFile(plain / record), readFile(named / record));
    EXPECT_EQ(readFile(plain / record).find("scheme"), std::string::npos);
  }
}

TEST(SchemeOption, RefusesAnUnknownScheme) {
  TempDir dir;
  rows(4, false).write(dir.path());
  for (const char* args : {"--scheme", "--scheme Nonlinear", "--scheme theta"}) {
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", args);
    EXPECT_EQ(run.status, 1) << args;
    ASSERT_FALSE(lines(run.out).empty());
    EXPECT_EQ(lines(run.out).back(), "Option --scheme needs linear or nonlinear") << args;
    EXPECT_FALSE(fs::exists(dir / "output/200001_dailyDischarge.bin"));
  }
}

// Every river's month, with and without withdrawals that empty segments,
// for coarse and fine reaches: the residual is the float rounding of the
// hourly record, far below 1e-6 of the inflow. The linear scheme on the
// same case is far from closing, which is what the option is for.
TEST(SchemeOption, NonlinearBalanceCloses) {
  for (int spaceSteps : {1, 4, 16}) {
    for (bool withdrawals : {false, true}) {
      SCOPED_TRACE("spaceSteps " + std::to_string(spaceSteps) +
                   (withdrawals ? ", withdrawals" : ""));
      TempDir dir;
      rows(spaceSteps, withdrawals).write(dir.path());
      const RunResult run =
          runIn(dir.path(), KINFLOW_EXE, "", "--water-balance --scheme nonlinear");
      ASSERT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.out.find("mQlc: ") != std::string::npos, withdrawals);
      for (const char* month : {"200001", "200002"}) {
        const auto table =
            csv(readFile(dir / (std::string("output/") + month + "_waterBalance.csv")));
        ASSERT_EQ(table.size(), 10u);  // header, rivers 1-8, total
        for (std::size_t i = 1; i < table.size(); ++i) {
          const double inflow = std::stod(table[i][1]) + std::stod(table[i][2]);
          const double residual = std::stod(table[i][5]);
          EXPECT_LE(std::fabs(residual), 1e-6 * std::fabs(inflow)) << month << " " << table[i][0];
        }
      }
    }
  }
  TempDir linear;
  rows(4, true).write(linear.path());
  ASSERT_EQ(runIn(linear.path(), KINFLOW_EXE, "", "--water-balance").status, 0);
  const auto total = csv(readFile(linear / "output/200001_waterBalance.csv")).back();
  EXPECT_GT(std::fabs(std::stod(total[6])), 1e-3);
}

TEST(SchemeOption, NonlinearBytesAreTheSameForAnyThreadCount) {
  std::string files[3];
  for (int threads = 1; threads <= 3; ++threads) {
    TempDir dir;
    rows(5, true).write(dir.path());
    const RunResult run =
        runIn(dir.path(), KINFLOW_EXE, "OMP_NUM_THREADS=" + std::to_string(threads),
              "--water-balance --scheme nonlinear");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* month : {"200001", "200002"}) {
      EXPECT_NE(readFile(dir / (std::string("runRecords/") + month + ".txt"))
                    .find("\nscheme nonlinear\n"),
                std::string::npos);
      files[threads - 1] += resultsOf(dir, month) +
                            readFile(dir / (std::string("output/") + month + "_waterBalance.csv"));
    }
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

// A state carries its scheme: continuing with the same scheme gives the
// unbroken run's bytes, the other scheme is refused in one line naming the
// state, before any result is written.
TEST(SchemeOption, WarmStartsKeepTheirScheme) {
  TinyCase k = rows(4, false);
  TempDir unbroken;
  k.write(unbroken.path());
  fs::create_directories(unbroken / "restart");
  ASSERT_EQ(runIn(unbroken.path(), KINFLOW_EXE, "", "--scheme nonlinear").status, 0);

  for (const char* first : {"linear", "nonlinear"}) {
    const std::string other = std::string(first) == "linear" ? "nonlinear" : "linear";
    TempDir dir;
    k.endMonth = 1;
    k.write(dir.path());
    fs::create_directories(dir / "restart");
    ASSERT_EQ(runIn(dir.path(), KINFLOW_EXE, "", std::string("--scheme ") + first).status, 0);
    k.startMonth = 2;
    k.endMonth = 2;
    k.write(dir.path());
    k.startMonth = 1;
    const RunResult refused = runIn(dir.path(), KINFLOW_EXE, "", "--scheme " + other);
    EXPECT_EQ(refused.status, 1);
    ASSERT_FALSE(lines(refused.out).empty());
    EXPECT_EQ(lines(refused.out).back(), "./restart/200001_state.bin: was written by the " +
                                             std::string(first) + " scheme; this run uses the " +
                                             other + " scheme: continue with --scheme " + first +
                                             ", or start afresh without this state");
    EXPECT_FALSE(fs::exists(dir / "output/200002_dailyDischarge.bin"));
    const RunResult continued =
        runIn(dir.path(), KINFLOW_EXE, "", std::string("--scheme ") + first);
    ASSERT_EQ(continued.status, 0) << continued.out;
    if (other == "linear") {
      EXPECT_EQ(resultsOf(dir, "200002"), resultsOf(unbroken, "200002"));
      EXPECT_EQ(readFile(dir / "restart/200002_state.bin"),
                readFile(unbroken / "restart/200002_state.bin"));
    }
  }
}

}  // namespace
