// The pieces of kinflow-forcing on their own: CF calendars and time units,
// runoff units, and where the forcing grid lies over the topography.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "base/console.h"
#include "bounded_worker.h"
#include "cf_time.h"
#include "forcing_grid.h"
#include "runoff_units.h"

using namespace kinflow;

namespace {

struct StampCase {
  const char* units;
  const char* calendar;
  double value;
  const char* expected;  // UTC, or "" when the value is refused
};

TEST(ForcingTime, StampsOfCfTimeValues) {
  const StampCase cases[] = {
      // Reanalyses count from year 1 in the mixed Julian/Gregorian calendar.
      {"hours since 1-1-1 00:00:0.0", "standard", 17067072, "1948-01-01 00:00"},
      {"hours since 1900-01-01 00:00:00.0", "gregorian", 876576, "2000-01-01 00:00"},
      {"seconds since 1970-01-01T00:00:00Z", "proleptic_gregorian", 946684800, "2000-01-01 00:00"},
      {"days since 2000-01-01", "", 59, "2000-02-29 00:00"},
      {"days since 2000-01-01", "noleap", 59, "2000-03-01 00:00"},
      {"minutes since 2000-02-28 23:00", "365_day", 120, "2000-03-01 01:00"},
      {"hours since 2000-01-01 00:00:00 +09:00", "standard", 9, "2000-01-01 00:00"},
      {"hours since 2000-01-01T06:00:00", "standard", -7, "1999-12-31 23:00"},
      // One hour stored in single precision as days.
      {"days since 2000-01-01", "standard", static_cast<float>(1.0 / 24.0), "2000-01-01 01:00"},
      {"hours since 2000-01-01", "standard", 0.5, ""},
      {"days since 2000-01-01", "standard", 0.1, ""},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " / " + c.calendar);
    Calendar calendar;
    ASSERT_TRUE(parseCalendar(c.calendar, calendar));
    TimeUnits units;
    std::string error;
    ASSERT_TRUE(parseTimeUnits(c.units, calendar, units, error)) << error;
    std::int64_t hour = 0;
    const bool whole = stampHour(units, c.value, hour);
    if (*c.expected == '\0') {
      EXPECT_FALSE(whole);
    } else {
      ASSERT_TRUE(whole);
      EXPECT_EQ(formatHour(civilHour(calendar, hour)), c.expected);
    }
  }
}

TEST(ForcingTime, RefusedUnitsAndCalendars) {
  for (const char* text :
       {"hours after 2000-01-01", "fortnights since 2000-01-01", "hours since 2001-02-29",
        "hours since 2000-01-01 25:00", "hours since 2000-01-01 00:00 local", "hours"}) {
    TimeUnits units;
    std::string error;
    EXPECT_FALSE(parseTimeUnits(text, Calendar::Mixed, units, error)) << text;
    EXPECT_FALSE(error.empty());
  }
  Calendar calendar;
  for (const char* name : {"360_day", "julian", "all_leap", "366_day", "none"}) {
    EXPECT_FALSE(parseCalendar(name, calendar)) << name;
  }
  EXPECT_TRUE(parseCalendar("Gregorian", calendar));
}

// Consecutive hour numbers walk the calendar day by day, across month and
// year ends, leap days where the calendar has them and the Gregorian reform.
TEST(ForcingTime, HourNumbersFollowTheCalendar) {
  struct Walk {
    Calendar calendar;
    CivilHour from;
    int hours;
    const char* expected;
  };
  const Walk walks[] = {
      {Calendar::Mixed, {2000, 2, 28, 23}, 1, "2000-02-29 00:00"},
      {Calendar::Mixed, {1900, 2, 28, 23}, 1, "1900-03-01 00:00"},
      {Calendar::Proleptic, {1900, 2, 28, 23}, 1, "1900-03-01 00:00"},
      {Calendar::NoLeap, {2000, 2, 28, 23}, 1, "2000-03-01 00:00"},
      {Calendar::NoLeap, {1999, 12, 31, 23}, 1, "2000-01-01 00:00"},
      {Calendar::Mixed, {1582, 10, 4, 23}, 1, "1582-10-15 00:00"},
      {Calendar::Proleptic, {1582, 10, 4, 23}, 1, "1582-10-05 00:00"},
      {Calendar::Mixed, {1500, 2, 28, 0}, 24, "1500-02-29 00:00"},  // a Julian leap year
      {Calendar::Mixed, {2001, 1, 1, 0}, 24 * 365, "2002-01-01 00:00"},
  };
  for (const Walk& w : walks) {
    const std::int64_t start = hourNumber(w.calendar, w.from);
    EXPECT_EQ(formatHour(civilHour(w.calendar, start + w.hours)), w.expected);
    EXPECT_EQ(formatHour(civilHour(w.calendar, start)), formatHour(w.from));
  }
}

// A value beyond any calendar date is refused before it is turned into an
// integer, which would overflow.
TEST(ForcingTime, StampsOutsideTheYearsAreRefusedWithoutOverflow) {
  TimeUnits units;
  std::string error;
  ASSERT_TRUE(parseTimeUnits("hours since 2000-01-01", Calendar::Mixed, units, error));
  std::int64_t hour = 0;
  for (double value : {1e30, -1e30, 1e300, 9.3e18, -9.3e18}) {
    EXPECT_FALSE(stampWithinYears(units, Calendar::Mixed, value)) << value;
    EXPECT_FALSE(stampHour(units, value, hour)) << value;
  }
  EXPECT_TRUE(stampWithinYears(units, Calendar::Mixed, 0.0));
  for (Calendar calendar : {Calendar::Mixed, Calendar::Proleptic, Calendar::NoLeap}) {
    const std::int64_t firstEnd = hourNumber(calendar, CivilHour{1, 1, 1, 1});
    const std::int64_t lastEnd = hourNumber(calendar, CivilHour{9999, 12, 31, 23}) + 1;
    TimeUnits zero;
    ASSERT_TRUE(parseTimeUnits("hours since 0001-01-01", calendar, zero, error));
    const double origin = zero.referenceSeconds / 3600.0;
    EXPECT_TRUE(stampWithinYears(zero, calendar, static_cast<double>(firstEnd) - origin));
    EXPECT_FALSE(stampWithinYears(zero, calendar, static_cast<double>(firstEnd) - origin - 1));
    EXPECT_TRUE(stampWithinYears(zero, calendar, static_cast<double>(lastEnd) - origin));
    EXPECT_FALSE(stampWithinYears(zero, calendar, static_cast<double>(lastEnd) - origin + 1));
  }
}

// The child process that reads untrusted files: its answers, its refusals,
// and a handler that never ends or crashes, which cannot take the parent along.
TEST(ForcingBoundedWorker, AnswersRefusesAndOutlivesALoopOrACrash) {
  BoundedWorker echo([](const std::string& request) { return request + request; }, 5);
  std::string answer;
  EXPECT_EQ(echo.call("ab", answer), BoundedWorker::Outcome::kAnswered);
  EXPECT_EQ(answer, "abab");
  EXPECT_EQ(echo.call(std::string(1 << 20, 'x'), answer), BoundedWorker::Outcome::kAnswered);
  EXPECT_EQ(answer.size(), 2u << 20);

  BoundedWorker refuser([](const std::string&) -> std::string { stopRun("a.nc: damaged"); }, 5);
  EXPECT_EQ(refuser.call("", answer), BoundedWorker::Outcome::kRefused);
  EXPECT_EQ(answer, "a.nc: damaged");
  EXPECT_EQ(refuser.call("", answer), BoundedWorker::Outcome::kRefused);  // it serves on

  // A limit of one second of processor time for a handler that spins.
  BoundedWorker spinner(
      [](const std::string&) -> std::string {
        volatile unsigned long long n = 0;
        for (;;) n = n + 1;
      },
      1);
  EXPECT_EQ(spinner.call("", answer), BoundedWorker::Outcome::kOverTime);
  EXPECT_EQ(spinner.call("", answer), BoundedWorker::Outcome::kFailed);  // it is gone

  BoundedWorker crasher([](const std::string&) -> std::string { std::abort(); }, 5);
  EXPECT_EQ(crasher.call("", answer), BoundedWorker::Outcome::kFailed);
  EXPECT_NE(answer.find("signal 6"), std::string::npos) << answer;
}

TEST(ForcingUnits, RatesAndAmountsToMillimetres) {
  struct Case {
    const char* units;
    RunoffKind kind;
    double factor;
  };
  const Case cases[] = {
      {"kg m-2 s-1", RunoffKind::Rate, 3600.0}, {"kg/m2/s", RunoffKind::Rate, 3600.0},
      {"mm h-1", RunoffKind::Rate, 1.0},        {"mm/h", RunoffKind::Rate, 1.0},
      {"mm/hr", RunoffKind::Rate, 1.0},         {"m s-1", RunoffKind::Rate, 3.6e6},
      {"mm/day", RunoffKind::Rate, 1.0 / 24.0}, {"mm d-1", RunoffKind::Rate, 1.0 / 24.0},
      {"mm", RunoffKind::Amount, 1.0},          {"m", RunoffKind::Amount, 1000.0},
      {"kg m-2", RunoffKind::Amount, 1.0},      {" m ", RunoffKind::Amount, 1000.0},
  };
  const RunoffUnits units;
  for (const Case& c : cases) {
    RunoffScale scale;
    std::string error;
    ASSERT_TRUE(units.scaleOf(c.units, scale, error)) << c.units << ": " << error;
    EXPECT_EQ(scale.kind, c.kind) << c.units;
    EXPECT_NEAR(scale.toMillimetres, c.factor, c.factor * 1e-12) << c.units;
  }
  for (const char* text : {"K", "m2 s-1", "kg s-1", "degC", "1", "not a unit %"}) {
    RunoffScale scale;
    std::string error;
    EXPECT_FALSE(units.scaleOf(text, scale, error)) << text;
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
}

// Topography: longitude 138.25 to 138.75, latitude 35.25 to 35.5.
const TopographyExtent kTopography{138.25, 138.75, 35.25, 35.5};

RegularAxis axis(double first, double step, int size) {
  RegularAxis a;
  a.first = first;
  a.step = step;
  a.size = size;
  return a;
}

TEST(ForcingGrid, KeepsTheTopographyPlusOneCell) {
  struct Case {
    const char* name;
    TopographyExtent topography;
    RegularAxis lat, lon;
    Crop crop;
    double lon0, lat0;
  };
  const Case cases[] = {
      // Cells 1 and 2 of 6 overlap in longitude, 1 of 4 in latitude.
      {"inside",
       kTopography,
       axis(35.125, 0.25, 4),
       axis(138.125, 0.25, 6),
       {0, 3, 0, 4},
       138.125,
       35.125},
      // No room for the extra cell at the south and west edges.
      {"at the edge",
       kTopography,
       axis(35.375, 0.25, 3),
       axis(138.375, 0.25, 6),
       {0, 2, 0, 3},
       138.375,
       35.375},
      // Off-centre cells: the topography meets cells 0 (138.0-138.3) to 2 (138.6-138.9).
      {"coarse", kTopography, axis(35.0, 0.3, 5), axis(138.15, 0.3, 5), {0, 4, 0, 4}, 138.15, 35.0},
      // Longitudes 355 to 360 shifted by -360 to meet a topography west of Greenwich.
      {"shifted",
       {-1.75, -1.25, 35.25, 35.5},
       axis(35.125, 0.25, 4),
       axis(355.125, 0.25, 20),
       {0, 3, 12, 4},
       -1.875,
       35.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForcingPlacement place;
    std::string error;
    ASSERT_TRUE(placeForcingGrid(c.lat, c.lon, c.topography, place, error)) << error;
    EXPECT_EQ(place.crop.row0, c.crop.row0);
    EXPECT_EQ(place.crop.rows, c.crop.rows);
    EXPECT_EQ(place.crop.col0, c.crop.col0);
    EXPECT_EQ(place.crop.cols, c.crop.cols);
    EXPECT_NEAR(place.lon0, c.lon0, 1e-9);
    EXPECT_NEAR(place.lat0, c.lat0, 1e-9);
  }
}

TEST(ForcingGrid, AGlobeWrapsAroundTheEdgeOfItsLongitudes) {
  // Centres 0.125 to 359.875; the topography straddles Greenwich.
  const TopographyExtent topography{-0.25, 0.25, 35.25, 35.5};
  ForcingPlacement place;
  std::string error;
  ASSERT_TRUE(
      placeForcingGrid(axis(35.125, 0.25, 4), axis(0.125, 0.25, 1440), topography, place, error))
      << error;
  EXPECT_EQ(place.crop.col0, -2);  // cells -1 and 0 overlap, one more to the west
  EXPECT_EQ(place.crop.cols, 4);
  EXPECT_NEAR(place.lon0, -0.375, 1e-9);
}

TEST(ForcingGrid, RefusesAGridThatMissesPartOfTheTopography) {
  const struct {
    RegularAxis lat, lon;
  } cases[] = {
      {axis(35.125, 0.25, 4), axis(138.5, 0.25, 6)},    // starts east of the west edge
      {axis(35.5, 0.25, 4), axis(138.125, 0.25, 6)},    // starts north of the south edge
      {axis(35.125, 0.25, 1), axis(138.125, 0.25, 6)},  // ends south of the north edge
      {axis(35.125, 0.25, 4), axis(10.125, 0.25, 6)},   // elsewhere
  };
  for (const auto& c : cases) {
    ForcingPlacement place;
    std::string error;
    EXPECT_FALSE(placeForcingGrid(c.lat, c.lon, kTopography, place, error));
    EXPECT_NE(
        error.find(
            "does not cover the topography grid (longitude 138.25 to 138.75, latitude 35.25 to 35.5)"),
        std::string::npos)
        << error;
  }
}

}  // namespace
