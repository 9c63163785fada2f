// Numbers that are not finite (NaN, infinities): refused in the forcing that
// feeds simulated cells, and never written as a result.
#include <gtest/gtest.h>

#include <limits>

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string bothResults(const fs::path& dir, const std::string& yyyymm) {
  return readFile(dir / ("output/" + yyyymm + "_dailyDischarge.bin")) + "|" +
         readFile(dir / ("output/" + yyyymm + "_maxDischargeInDay.bin"));
}

// The chain over November and December, with `bad` at one hour of forcing
// cell (0, 0) and the usual rates elsewhere.
TinyCase chainWith(int month, int day, int hour, float bad) {
  TinyCase k = TinyCase::chain();
  k.endMonth = 12;
  const auto usual = k.rate;
  k.rate = [=](int y, int m, int d, int h, int r, int c) {
    return m == month && d == day && h == hour ? bad : usual(y, m, d, h, r, c);
  };
  return k;
}

// One line naming the file, the day, the hour and the forcing cell, exit
// status 1; the months before stay, the month itself writes nothing.
TEST(NonFinite, RefusesForcingThatFeedsASimulatedCell) {
  struct Case {
    const char* what;
    TinyCase k;
    bool novemberWritten;
    std::string lastLine;
  };
  const std::string cell = "forcing cell at row 0, column 0 (rows counted from the south) holds ";
  const Case cases[] = {
      {"NaN", chainWith(11, 2, 5, kNaN), false,
       "./input/200011_rain.bin: day 2, hour 5: " + cell + "nan; runoff must be a finite number"},
      {"+inf on the last hour", chainWith(11, 30, 23, kInf), false,
       "./input/200011_rain.bin: day 30, hour 23: " + cell + "inf; runoff must be a finite number"},
      {"-inf", chainWith(11, 1, 3, -kInf), false,
       "./input/200011_rain.bin: day 1, hour 3: " + cell + "-inf; runoff must be a finite number"},
      {"NaN in the second month", chainWith(12, 31, 0, -kNaN), true,
       "./input/200012_rain.bin: day 31, hour 0: " + cell + "-nan; runoff must be a finite number"},
      // At day 1, hour 0 of the first month a value that is not finite is no data.
      {"NaN at day 1, hour 0", chainWith(11, 1, 0, kNaN), false,
       "./input/200011_rain.bin: no forcing cell has data (a value of -999 or more) at day 1, "
       "hour 0, so 2 river cells have no source of runoff"},
      {"inf at day 1, hour 0", chainWith(11, 1, 0, kInf), false,
       "./input/200011_rain.bin: no forcing cell has data (a value of -999 or more) at day 1, "
       "hour 0, so 2 river cells have no source of runoff"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    k.k.write(dir.path());
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    EXPECT_EQ(run.status, 1) << k.what;
    ASSERT_FALSE(run.out.empty()) << k.what;
    EXPECT_EQ(lines(run.out).back(), k.lastLine) << k.what;
    EXPECT_EQ(fs::exists(dir / "output/200011_dailyDischarge.bin"), k.novemberWritten) << k.what;
    EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin")) << k.what;
  }
}

// The same check in the first month of a continued run, whose attachment
// comes from the state.
TEST(NonFinite, RefusesForcingInTheFirstMonthOfAContinuedRun) {
  TempDir dir;
  TinyCase k = chainWith(12, 4, 7, kInf);
  k.endMonth = 11;
  k.write(dir.path());
  fs::create_directories(dir / "restart");
  ASSERT_EQ(runIn(dir.path(), KINFLOW_EXE).status, 0);
  k.startMonth = k.endMonth = 12;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out).back(),
            "./input/200012_rain.bin: day 4, hour 7: forcing cell at row 0, column 0 (rows "
            "counted from the south) holds inf; runoff must be a finite number");
  EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
  EXPECT_FALSE(fs::exists(dir / "restart/200012_state.bin"));
}

// Forcing cells that feed no simulated cell may hold anything; a value that
// is not finite at day 1, hour 0 leaves the cell unattached, exactly like
// the missing-data mark.
TEST(NonFinite, ForcingCellsThatFeedNoSimulatedCellAreNotChecked) {
  struct Case {
    const char* what;
    std::string lonRes;
    std::function<float(int d, int h)> secondCell;     // forcing cell (0, 1)
    std::function<float(int d, int h)> sameResultsAs;  // in the reference run
  };
  const auto usual = [](int d, int h) { return 0.25f + 0.5f * ((d * 24 + h) % 5); };
  const Case cases[] = {
      // (0, 1) lies a degree east of the rivers: nothing attaches to it.
      {"far away, NaN throughout", "1.0", [](int, int) { return kNaN; }, usual},
      // (0, 1) lies over river cell (1, 2), which takes it unless day 1,
      // hour 0 disqualifies it.
      {"near, inf at day 1, hour 0", "0.008333333",
       [usual](int d, int h) { return d == 1 && h == 0 ? kInf : usual(d, h); },
       [usual](int d, int h) { return d == 1 && h == 0 ? -9999.0f : usual(d, h); }},
  };
  for (const Case& c : cases) {
    std::string results[2];
    for (int run = 0; run < 2; ++run) {
      TinyCase k = TinyCase::chain();
      k.inCol = 2;
      k.lonRes = c.lonRes;
      k.inLon0 = "138.0125";
      const auto second = run == 0 ? c.secondCell : c.sameResultsAs;
      k.rate = [second](int, int, int d, int h, int, int col) {
        return col == 1 ? second(d, h) : 0.5f + 0.25f * ((d * 24 + h) % 7);
      };
      TempDir dir;
      k.write(dir.path());
      const RunResult result = runIn(dir.path(), KINFLOW_EXE);
      ASSERT_EQ(result.status, 0) << c.what << "\n" << result.out;
      results[run] = bothResults(dir.path(), "200011");
    }
    EXPECT_EQ(results[0], results[1]) << c.what;
  }
}

// Finite forcing so large that the discharge would overflow single
// precision is refused as the month is read, before it is computed (and by
// --check alike); the months before stay.
TEST(NonFinite, NeverWritesADischargeThatIsNotFinite) {
  TinyCase k = TinyCase::chain();
  k.endMonth = 12;
  k.rate = [](int, int m, int d, int, int, int) { return m == 12 && d >= 3 ? 3e38f : 1.0f; };
  TempDir dir;
  k.write(dir.path());
  fs::create_directories(dir / "restart");
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out).back(),
            "./input/200012_rain.bin: day 3, hour 0: forcing cell at row 0, column 0 (rows counted "
            "from the south) holds 3e+38; runoff above 8.70296e+36 mm/hr would carry discharge "
            "beyond single precision");
  EXPECT_EQ(fs::file_size(dir / "output/200011_maxDischargeInDay.bin"), 30u * 12u * 4u);
  EXPECT_TRUE(fs::exists(dir / "restart/200011_state.bin"));
  EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
  EXPECT_FALSE(fs::exists(dir / "output/200012_maxDischargeInDay.bin"));
  EXPECT_FALSE(fs::exists(dir / "restart/200012_state.bin"));
}

}  // namespace
