// Warm starts on a generated case: hundreds of river cells, some rivers not
// selected, a 5 x 7 forcing grid, a year end and a February.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace {

using namespace testing_support;

// param.dat with another span; the 13th to 16th values are the years, then the months.
void setSpan(const fs::path& dir, int startYear, int endYear, int startMonth, int endMonth) {
  std::istringstream in(readFile(dir / "param.dat"));
  std::vector<std::string> values;
  for (std::string value; in >> value;) values.push_back(value);
  ASSERT_EQ(values.size(), 23u);
  values[12] = std::to_string(startYear);
  values[13] = std::to_string(endYear);
  values[14] = std::to_string(startMonth);
  values[15] = std::to_string(endMonth);
  std::string text;
  for (const std::string& value : values) text += value + "\n";
  writeText(dir / "param.dat", text);
}

std::string resultsOf(const fs::path& dir, const std::string& yyyymm) {
  return readFile(dir / ("output/" + yyyymm + "_dailyDischarge.bin")) +
         readFile(dir / ("output/" + yyyymm + "_maxDischargeInDay.bin"));
}

TEST(WarmStartGenerated, ContinuedRunWritesTheBytesOfAnUnbrokenRun) {
  for (int threads : {1, 2}) {
    const std::string env = "OMP_NUM_THREADS=" + std::to_string(threads);
    TempDir unbroken, continued;
    for (const TempDir* dir : {&unbroken, &continued}) {
      const std::string command = std::string("'") + GENCASE_EXE + "' --out '" +
                                  dir->path().string() +
                                  "' --rows 40 --cols 50 --seed 3 --start-year 2000 "
                                  "--start-month 12 --months 3 --forcing-cell 8 --select some "
                                  ">/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0);
      fs::create_directories(dir->path() / "restart");
    }
    const RunResult whole = runIn(unbroken.path(), KINFLOW_EXE, env);
    ASSERT_EQ(whole.status, 0) << whole.out;

    setSpan(continued.path(), 2000, 2000, 12, 12);
    ASSERT_EQ(runIn(continued.path(), KINFLOW_EXE, env).status, 0);
    setSpan(continued.path(), 2001, 2001, 1, 2);
    const RunResult rest = runIn(continued.path(), KINFLOW_EXE, env);
    ASSERT_EQ(rest.status, 0) << rest.out;
    EXPECT_NE(rest.out.find("Continuing from ./restart/200012_state.bin\n"), std::string::npos);

    for (const char* month : {"200101", "200102"}) {
      EXPECT_EQ(resultsOf(continued.path(), month), resultsOf(unbroken.path(), month))
          << month << ", " << threads << " threads";
    }
    EXPECT_EQ(readFile(continued / "restart/200102_state.bin"),
              readFile(unbroken / "restart/200102_state.bin"));
  }
}

}  // namespace
