// What the run refuses in the forcing, --check refuses too, with the same
// line; what --check shows of the water a case starts with and gets; the
// true cell extent of the width rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cell/reach.h"
#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The chain over November and December, fed by forcing cell (0, 0); forcing
// cell (0, 1) lies a degree east of the rivers and feeds nothing.
TinyCase chainWithTwoForcingCells() {
  TinyCase k = TinyCase::chain();
  k.endMonth = 12;
  k.inCol = 2;
  k.lonRes = "1.0";
  k.inLon0 = "138.0125";
  return k;
}

struct Mutation {
  const char* what;
  int month, day, hour, col;
  float value;
  const char* lastLine;  // "" when the case is accepted
};

// Each mutated forcing file given to --check and to the run: the same
// verdict, and for a refusal the same last line.
TEST(RunoffChecks, CheckAndRunNeverDisagree) {
  const std::string cell = "forcing cell at row 0, column 0 (rows counted from the south) holds ";
  const std::string missing = "; a value below -999 marks missing runoff, which no reach can take";
  const std::string nov = "./input/200011_rain.bin: ", dec = "./input/200012_rain.bin: ";
  const std::string lines_[] = {
      dec + "day 2, hour 5: " + cell + "nan; runoff must be a finite number",
      nov + "day 30, hour 23: " + cell + "inf; runoff must be a finite number",
      nov + "day 1, hour 3: " + cell + "-inf; runoff must be a finite number",
      nov + "day 3, hour 4: " + cell + "-9999" + missing,
      dec + "day 31, hour 23: " + cell + "-1000" + missing,
      nov + "day 9, hour 1: " + cell + "-999.5" + missing,
      dec + "day 1, hour 0: " + cell + "3.4e+38; runoff above ",
  };
  const Mutation mutations[] = {
      {"NaN", 12, 2, 5, 0, kNaN, lines_[0].c_str()},
      {"+inf", 11, 30, 23, 0, kInf, lines_[1].c_str()},
      {"-inf", 11, 1, 3, 0, -kInf, lines_[2].c_str()},
      {"-9999", 11, 3, 4, 0, -9999.0f, lines_[3].c_str()},
      {"-1000 on the last hour", 12, 31, 23, 0, -1000.0f, lines_[4].c_str()},
      {"-999.5", 11, 9, 1, 0, -999.5f, lines_[5].c_str()},
      {"3.4e38", 12, 1, 0, 0, 3.4e38f, lines_[6].c_str()},
      {"1e30, carried", 11, 7, 7, 0, 1e30f, ""},
      {"-9999 where nothing is fed", 11, 3, 4, 1, -9999.0f, ""},
      {"NaN where nothing is fed", 12, 2, 5, 1, kNaN, ""},
      {"3.4e38 where nothing is fed", 12, 1, 0, 1, 3.4e38f, ""},
  };
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    TinyCase k = chainWithTwoForcingCells();
    const auto usual = k.rate;
    k.rate = [=](int y, int month, int d, int h, int r, int c) {
      return month == m.month && d == m.day && h == m.hour && c == m.col
                 ? m.value
                 : usual(y, month, d, h, r, c);
    };
    TempDir dir;
    k.write(dir.path());
    const RunResult check = runIn(dir.path(), KINFLOW_EXE, "", "--check");
    EXPECT_FALSE(fs::exists(dir / "output/200011_dailyDischarge.bin"));
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    ASSERT_FALSE(check.out.empty());
    ASSERT_FALSE(run.out.empty());
    const std::string checkLast = lines(check.out).back(), runLast = lines(run.out).back();
    if (*m.lastLine == '\0') {
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_EQ(checkLast, "The case is ready to run.");
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_TRUE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
    } else {
      EXPECT_EQ(check.status, 1);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(checkLast, runLast);
      EXPECT_EQ(runLast.compare(0, std::string(m.lastLine).size(), m.lastLine), 0) << runLast;
      // Refused before the month is computed; the months before stay.
      EXPECT_EQ(fs::exists(dir / "output/200011_dailyDischarge.bin"), m.month == 12);
      EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
    }
  }
}

std::string lineStarting(const std::string& out, const std::string& start) {
  for (const std::string& line : lines(out)) {
    if (line.compare(0, start.size(), start) == 0) return line;
  }
  return "";
}

// A uniform 0.5 mm/hr over November's 30 days is 360 mm. With initRunoff the
// same rate, the outlet of the chain starts with exactly the discharge the
// month brings on average: both are 0.5 mm/hr over its two cells.
TEST(RunoffChecks, CheckShowsTheFirstMonthsWaterAndTheLargestBasinsStart) {
  TinyCase k = TinyCase::chain();
  k.rate = [](int, int, int, int, int, int) { return 0.5f; };
  TempDir dir;
  k.write(dir.path());
  const RunResult check = runIn(dir.path(), KINFLOW_EXE, "", "--check");
  ASSERT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(lineStarting(check.out, "  Runoff of "),
            "  Runoff of 2000/11 over the simulated cells : 360 mm, largest hourly rate 0.5 mm/hr");
  const std::string basin = lineStarting(check.out, "  Largest basin : ");
  ASSERT_NE(basin, "") << check.out;
  const std::string head = "  Largest basin : outlet at row 1, column 2, 2 cells, ";
  EXPECT_EQ(basin.compare(0, head.size(), head), 0) << basin;
  const std::size_t start = basin.find("outlet discharge ") + 17;
  const std::size_t mean = basin.find("mean inflow of the first month ") + 31;
  const double startQ = std::stod(basin.substr(start)), meanQ = std::stod(basin.substr(mean));
  EXPECT_GT(startQ, 0.0);
  EXPECT_NEAR(startQ, meanQ, 1e-5 * meanQ) << basin;
  // Twice as wet a start shows as twice the discharge.
  k.initRunoff = "1.0";
  k.write(dir.path());
  const std::string wetter =
      lineStarting(runIn(dir.path(), KINFLOW_EXE, "", "--check").out, "  Largest basin : ");
  EXPECT_NEAR(std::stod(wetter.substr(wetter.find("outlet discharge ") + 17)), 2.0 * startQ,
              1e-5 * startQ);
}

// Both width rules with the fixed 926.6 m, or with the cell's true extent.
TEST(RunoffChecks, WidthRulesTakeTheExtentTheyAreGiven) {
  const float width = 750.0f;
  for (int topoScale : {5, 10, 20}) {
    const double extent = topoScale * 92.6886;
    // A slope reach draining east is as long as the cell is wide: its flow
    // width is the north-south extent itself.
    const ReachHydraulics slopeFixed =
        reachHydraulics(3, 1, width, 10.0f, nullptr, 0.4, 0.03, 5, 4, 600, topoScale);
    const ReachHydraulics slopeTrue =
        reachHydraulics(3, 1, width, 10.0f, nullptr, 0.4, 0.03, 5, 4, 600, topoScale, extent);
    EXPECT_DOUBLE_EQ(slopeFixed.flowWidth, 926.6);
    EXPECT_DOUBLE_EQ(slopeTrue.flowWidth, extent);
    // A channel of 100 cells drains 100 x width x extent.
    const ReachHydraulics channel =
        reachHydraulics(3, 100, width, 10.0f, nullptr, 0.4, 0.03, 5, 4, 600, topoScale, extent);
    const double areaKm2 = 100.0 * width * extent / 1e6;
    EXPECT_NEAR(channel.flowWidth, std::pow(areaKm2, 0.685081138) * 1.061722301,
                1e-9 * channel.flowWidth);
  }
}

// The option changes the bytes, and the record says so; without it nothing
// changes. --check names the factor when the cells are not 30 arc-seconds.
TEST(RunoffChecks, TrueCellExtentIsRecordedAndNoted) {
  std::string results[2], records[2];
  for (int withOption = 0; withOption < 2; ++withOption) {
    TinyCase k = TinyCase::chain();
    k.topoScale = 5;
    k.lonRes = k.latRes = "0.05";
    k.inLon0 = "138.025";
    k.inLat0 = "35.025";
    TempDir dir;
    k.write(dir.path());
    const RunResult check =
        runIn(dir.path(), KINFLOW_EXE, "", withOption ? "--check --true-cell-extent" : "--check");
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(
        lineStarting(check.out, "Note: "),
        withOption
            ? "Note: topoScale is 5: with --true-cell-extent both width rules take a cell as 463.443 m "
              "from north to south instead of 926.6 m (a factor of 0.500154)"
            : "Note: topoScale is 5: both width rules take a cell as 926.6 m from north to south, "
              "1.99938 times its true 463.443 m; --true-cell-extent uses the true extent");
    const RunResult run =
        runIn(dir.path(), KINFLOW_EXE, "", withOption ? "--true-cell-extent" : "");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(lineStarting(run.out, "Note: "), "");
    results[withOption] = readFile(dir / "output/200011_dailyDischarge.bin");
    records[withOption] = readFile(dir / "runRecords/200011.txt");
  }
  EXPECT_NE(results[0], results[1]);
  EXPECT_EQ(records[0].find("cellExtent"), std::string::npos);
  EXPECT_EQ(records[1], records[0] + "cellExtent true\n");
}

TEST(RunoffChecks, NoNoteForThirtySecondCells) {
  TinyCase k = TinyCase::chain();
  TempDir dir;
  k.write(dir.path());
  const RunResult check = runIn(dir.path(), KINFLOW_EXE, "", "--check");
  ASSERT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(lineStarting(check.out, "Note: "), "");
}

}  // namespace
