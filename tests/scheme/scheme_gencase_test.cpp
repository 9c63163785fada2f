// The nonlinear scheme on generated basins (confluences, slope and channel
// reaches, forcing cells shared by many river cells): every river's monthly
// residual within 1e-6 of its inflow (the total's of its inflow, a single
// river's of the water that passed through it) for coarse and fine reaches,
// with and without hours of negative runoff that empty segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "test_support.h"

namespace {

using namespace testing_support;

std::vector<std::string> paramValues(const fs::path& dir) {
  std::istringstream in(readFile(dir / "param.dat"));
  std::vector<std::string> values;
  for (std::string value; in >> value;) values.push_back(value);
  return values;
}

// Every 37th forcing value of the month becomes -999, the missing-value
// marker the run warns about and routes as runoff.
void addWithdrawals(const fs::path& file) {
  std::vector<float> values = readBinary<float>(file);
  for (std::size_t i = 0; i < values.size(); i += 37) values[i] = -999.0f;
  writeBinary(file, values);
}

TEST(NonlinearGenerated, EveryRiverBalancesWithinAMillionth) {
  for (int spaceSteps : {1, 4, 16}) {
    for (bool withdrawals : {false, true}) {
      SCOPED_TRACE("spaceSteps " + std::to_string(spaceSteps) +
                   (withdrawals ? ", withdrawals" : ""));
      TempDir dir;
      const std::string command =
          std::string("'") + GENCASE_EXE + "' --classic --out '" + dir.path().string() +
          "' --rows 40 --cols 50 --seed 3 --start-year 2000 --start-month 12"
          " --months 2 --forcing-cell 8 --select some --space-steps " +
          std::to_string(spaceSteps) + " >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0);
      ASSERT_EQ(paramValues(dir.path()).at(17), std::to_string(spaceSteps));
      if (withdrawals) {
        for (const char* month : {"200012", "200101"}) {
          addWithdrawals(dir / (std::string("input/") + month + "_rain.bin"));
        }
      }
      const RunResult run =
          runIn(dir.path(), KINFLOW_EXE, "", "--water-balance --scheme nonlinear");
      ASSERT_EQ(run.status, 0) << run.out;
      for (const char* month : {"200012", "200101"}) {
        const auto rows =
            lines(readFile(dir / (std::string("output/") + month + "_waterBalance.csv")));
        ASSERT_GT(rows.size(), 2u);
        for (std::size_t i = 1; i < rows.size(); ++i) {
          std::vector<std::string> f;
          std::stringstream in(rows[i]);
          for (std::string field; std::getline(in, field, ',');) f.push_back(field);
          ASSERT_EQ(f.size(), 7u) << rows[i];
          // Where withdrawals nearly cancel a small river's inflow, the water
          // that passed through it is the scale of its rounding.
          const double inflow = std::stod(f[1]) + std::stod(f[2]);
          const double scale =
              f[0] == "total"
                  ? inflow
                  : std::max({std::fabs(inflow), std::stod(f[3]), std::fabs(std::stod(f[4]))});
          EXPECT_LE(std::fabs(std::stod(f[5])), 1e-6 * scale) << month << ": " << rows[i];
        }
      }
    }
  }
}

}  // namespace
