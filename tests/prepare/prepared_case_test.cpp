// A case made by the tools with their defaults, from a DEM, a hydrography
// product's directions and ERA5-Land-style runoff files (the tutorial's
// stand-ins): its monthly water balance closes and its start is the first
// month's water, not initRunoff's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

using namespace testing_support;

// Returns the number just after label in line, or NaN when label is absent; strtod skips spaces
// and stops at the first character that is not part of a number, so "outlet discharge 12.5 m3/s"
// with label "outlet discharge " gives 12.5, and a NaN fails every comparison below.
double after(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + label.size(), nullptr);
}

TEST(PreparedCase, ClosesTheMonthlyBalanceAndStartsAtTheFirstMonthsWater) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  // The Python script writes the DEM, direction raster and monthly runoff files under downloads;
  // its output is discarded, and a nonzero exit stops the test.
  const std::string standins = std::string("python3 '") + STANDINS_SCRIPT + "' '" +
                               (dir / "downloads").string() + "' >/dev/null";
  ASSERT_EQ(std::system(standins.c_str()), 0);
  const RunResult prepare = runIn(dir, PREPARE_EXE, "",
                                  "--dem downloads/dem.tif --flowdir downloads/dir.tif "
                                  "--flowdir-codes esri --out texas --outlet 33.0221,-97.3350");
  ASSERT_EQ(prepare.status, 0) << prepare.out;
  EXPECT_NE(
      prepare.out.find("\nkinflow.toml: the nonlinear scheme, the true cell extent, spaceSteps 8, "
                       "timeStep 600 and the steady start\n"),
      std::string::npos)
      << prepare.out;
  // Each setting must stand as a whole line, so it is wrapped in newlines; "spaceSteps = 80" would
  // not match "spaceSteps = 8".
  const std::string settings = readFile(dir / "texas/kinflow.toml");
  for (const char* line : {"scheme = \"nonlinear\"", "cell_extent = \"true\"", "spaceSteps = 8",
                           "timeStep = 600", "start = \"steady\""}) {
    EXPECT_NE(settings.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n"
                                                                                 << settings;
  }
  // Three monthly runoff files, read as variable ro and accumulated since 00 UTC, become the
  // case's forcing.
  const RunResult forcing = runIn(dir, FORCING_EXE, "",
                                  "--case texas --var ro --accumulated since-00utc "
                                  "downloads/runoff_200012.nc downloads/runoff_200101.nc "
                                  "downloads/runoff_200102.nc");
  ASSERT_EQ(forcing.status, 0) << forcing.out;

  const RunResult check = runIn(dir, KINFLOW_EXE, "", "-C texas --check");
  ASSERT_EQ(check.status, 0) << check.out;
  // The last line beginning "  Largest basin : " is kept; with none, basin stays empty and both
  // values come back NaN.
  std::string basin;
  for (const std::string& line : lines(check.out)) {
    if (line.rfind("  Largest basin : ", 0) == 0) basin = line;
  }
  const double start = after(basin, "outlet discharge "), inflow = after(basin, "first month ");
  ASSERT_GT(inflow, 0.0) << check.out;
  // The start and the first month's inflow must lie within a factor of three of each other: an
  // inflow of 2.0 allows a start from about 0.67 to 6.0.
  EXPECT_LE(start, 3.0 * inflow) << basin;
  EXPECT_GE(3.0 * start, inflow) << basin;
  EXPECT_EQ(check.out.find("Warning: "), std::string::npos) << check.out;

  const RunResult run = runIn(dir, KINFLOW_EXE, "", "-C texas --water-balance --no-progress");
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* month : {"200012", "200101"}) {
    const auto rows =
        csv(readFile(dir / "texas/output" / (std::string(month) + "_waterBalance.csv")));
    ASSERT_GE(rows.size(), 2u) << month;
    // The last row is the total: columns 1 and 2 add up to the inflow and column 5 is the
    // residual, which may be at most a millionth of it, so an inflow of 5e6 allows a residual of
    // 5.
    const auto& total = rows.back();
    ASSERT_EQ(total.size(), 7u);
    ASSERT_EQ(total[0], "total");
    const double in = std::stod(total[1]) + std::stod(total[2]);
    const double residual = std::stod(total[5]);
    ASSERT_GT(in, 0.0);
    EXPECT_LE(std::fabs(residual), 1e-6 * in) << month << ": " << residual << " of " << in;
  }
}

}  // namespace
