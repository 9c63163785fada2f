// The standard calendar (--calendar standard): a leap year's February has 29
// days, in the forcing read, the results, the gauges, the water balance and
// the saved states; without it February has 28 days in every year.
#include <gtest/gtest.h>

#include <cmath>

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

// 2000 is a leap year (divisible by 400), 1900 is not (a century), 2004 is.
TEST(Calendar, MonthLengths) {
  struct Case {
    int year, month;
    CalendarKind calendar;
    int days, previous;
  } cases[] = {
      {2000, 2, CalendarKind::Standard, 29, 31}, {2000, 3, CalendarKind::Standard, 31, 29},
      {2000, 2, CalendarKind::Model, 28, 31},    {2000, 3, CalendarKind::Model, 31, 28},
      {1900, 2, CalendarKind::Standard, 28, 31}, {2004, 3, CalendarKind::Standard, 31, 29},
      {2001, 3, CalendarKind::Standard, 31, 28}, {2000, 1, CalendarKind::Standard, 31, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monthLength(c.year, c.month, c.calendar), c.days) << c.year << "/" << c.month;
    EXPECT_EQ(previousMonthLength(c.year, c.month, c.calendar), c.previous)
        << c.year << "/" << c.month;
  }
}

// The chain over January to March 2000 at a constant 0.6 mm/hr, day 29 of
// February included.
TinyCase leapChain() {
  TinyCase k = TinyCase::chain();
  k.startMonth = 1;
  k.endMonth = 3;
  k.calendar = CalendarKind::Standard;
  k.rate = [](int, int, int, int, int, int) { return 0.6f; };
  return k;
}

TEST(Calendar, LeapFebruaryHasItsTwentyNinthDayEverywhere) {
  TinyCase k = leapChain();
  TempDir dir;
  k.write(dir.path());
  std::ofstream(dir.path() / "gauges.csv") << "out, 35.0125, 138.0208\n";
  const RunResult run =
      runIn(dir.path(), KINFLOW_EXE, "",
            "--calendar standard --scheme nonlinear --water-balance --gauges gauges.csv");
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* kind : {"dailyDischarge", "maxDischargeInDay"}) {
    EXPECT_EQ(
        readBinary<float>(dir.path() / (std::string("output/200002_") + kind + ".bin")).size(),
        29u * 12u)
        << kind;
  }
  const auto gauges = csv(readFile(dir.path() / "output/200002_gauges.csv"));
  ASSERT_EQ(gauges.size(), 1u + 29u * 24u);
  EXPECT_EQ(gauges.back()[0], "2000-02-29T23:00");
  // The month's lateral inflow is 29 days of 0.6 mm/hr over the two cells,
  // each 926.886 m from north to south (the extent the runoff falls on).
  const double width =
      static_cast<float>(10 * 92.6886f * static_cast<float>(std::cos(35.0125 / 180.0 * 3.14)));
  const double inflow = 0.6e-3 * 2.0 * 926.886 * width * 24.0 * 29.0;
  const auto balance = csv(readFile(dir.path() / "output/200002_waterBalance.csv"));
  ASSERT_EQ(balance.back()[0], "total");
  EXPECT_NEAR(std::stod(balance.back()[1]), inflow, 1e-6 * inflow);
  EXPECT_LE(std::fabs(std::stod(balance.back()[5])), 1e-6 * inflow);
  EXPECT_NE(readFile(dir.path() / "runRecords/200002.txt").find("\ncalendar standard\n"),
            std::string::npos);

  // The model calendar expects 28 days of February and refuses the file,
  // naming its length, before anything is written; --check says the same,
  // and with the standard calendar finds the case ready.
  TempDir model;
  k.write(model.path());
  const std::string line =
      "./input/200002_rain.bin: expected 2688 bytes (28 days x 24 hours x 1 x 1 values of 4 bytes), "
      "found 2784";
  const RunResult refused = runIn(model.path(), KINFLOW_EXE, "", "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(lines(refused.out).back(), line);
  EXPECT_FALSE(fs::exists(model.path() / "output/200001_dailyDischarge.bin"));
  const RunResult check = runIn(model.path(), KINFLOW_EXE, "", "--check");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(line + "\n"), std::string::npos) << check.out;
  const RunResult standardCheck =
      runIn(model.path(), KINFLOW_EXE, "", "--check --calendar standard");
  EXPECT_EQ(standardCheck.status, 0) << standardCheck.out;
  EXPECT_EQ(lines(standardCheck.out).back(), "The case is ready to run.");
}

// A leap February's state holds its 29th day as the next month's day 0: a
// run continued from it writes the unbroken run's March.
TEST(Calendar, AStateAfterALeapFebruaryContinuesAsTheUnbrokenRun) {
  TinyCase k = leapChain();
  k.rate = [](int, int month, int d, int h, int, int) {
    return 0.2f + 0.05f * ((d * 24 + h + month) % 9);
  };
  TempDir unbroken, continued;
  k.write(unbroken.path());
  ASSERT_EQ(runIn(unbroken.path(), KINFLOW_EXE, "", "--calendar standard").status, 0);
  TinyCase first = k;
  first.endMonth = 2;
  first.write(continued.path());
  fs::create_directories(continued.path() / "restart");
  ASSERT_EQ(runIn(continued.path(), KINFLOW_EXE, "", "--calendar standard").status, 0);
  TinyCase rest = k;
  rest.startMonth = 3;
  rest.write(continued.path());
  const RunResult run = runIn(continued.path(), KINFLOW_EXE, "", "--calendar standard");
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_NE(run.out.find("Continuing from ./restart/200002_state.bin"), std::string::npos)
      << run.out;
  for (const char* name :
       {"output/200003_dailyDischarge.bin", "output/200003_maxDischargeInDay.bin"}) {
    EXPECT_EQ(readFile(continued.path() / name), readFile(unbroken.path() / name)) << name;
  }
}

}  // namespace
