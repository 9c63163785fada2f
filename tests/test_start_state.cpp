// The state a run starts from: param.dat's initRunoff, or the steady state of
// the first month's mean runoff (--start steady); and what --check says of a
// start far from the first month's water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "io/restart_format.h"

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

std::string lineStarting(const std::string& out, const std::string& start) {
  for (const std::string& line : lines(out)) {
    if (line.compare(0, start.size(), start) == 0) return line;
  }
  return "";
}

// The west-east extent of the chain's cells, row 1 of a 30-arc-second grid
// whose south edge is 35 N: centre 35.0125 N, with pi taken as 3.14 as the
// model takes it.
double chainCellWidth() {
  return static_cast<float>(10 * 92.6886f * static_cast<float>(std::cos(35.0125 / 180.0 * 3.14)));
}

// A constant 0.6 mm/hr over the chain: (1,1) drains one cell, (1,2) two. At
// the steady start each reach carries its upstream area's runoff, mm/hr x m2 /
// 3.6e6 = m3/s, with the area the cells' width times 926.886 m from north to
// south; and since the forcing does not change, every day's mean stays there.
TEST(StartState, SteadyStartCarriesTheMeanRunoffOfTheUpstreamArea) {
  const double cellArea = 926.886 * chainCellWidth();
  const double expected[2] = {0.6 * cellArea / 3.6e6, 0.6 * 2.0 * cellArea / 3.6e6};
  for (const char* scheme : {"linear", "nonlinear"}) {
    TinyCase k = TinyCase::chain();
    k.rate = [](int, int, int, int, int, int) { return 0.6f; };
    k.initRunoff = "3.0";  // five times wetter: it must not matter
    TempDir dir;
    k.write(dir.path());
    const RunResult run =
        runIn(dir.path(), KINFLOW_EXE, "", std::string("--start steady --scheme ") + scheme);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(lineStarting(run.out, "Steady start"),
              "Steady start: every reach at the discharge of the mean runoff of 2000/11 over its "
              "upstream area");
    const auto mean = readBinary<float>(dir.path() / "output/200011_dailyDischarge.bin");
    ASSERT_EQ(mean.size(), 30u * 12u);
    for (int d = 0; d < 30; ++d) {
      // File rows from the south: grid row 1 is the second.
      EXPECT_NEAR(mean[d * 12 + 5], expected[0], 1e-5 * expected[0]) << scheme << " day " << d + 1;
      EXPECT_NEAR(mean[d * 12 + 6], expected[1], 1e-5 * expected[1]) << scheme << " day " << d + 1;
    }
    EXPECT_NE(readFile(dir.path() / "runRecords/200011.txt").find("\nstart steady\n"),
              std::string::npos);
  }
}

// The same case started from initRunoff drains its extra water: day 1 is
// well above the steady value.
TEST(StartState, InitRunoffStartDrains) {
  TinyCase k = TinyCase::chain();
  k.rate = [](int, int, int, int, int, int) { return 0.6f; };
  k.initRunoff = "3.0";
  TempDir dir;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", "");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(lineStarting(run.out, "Steady start"), "");
  const double steady = 0.6 * 2.0 * 926.886 * chainCellWidth() / 3.6e6;
  EXPECT_GT(readBinary<float>(dir.path() / "output/200011_dailyDischarge.bin")[6], 1.5 * steady);
}

// --check compares the largest basins' start with the month's mean inflow and
// warns beyond a factor of 3 either way, naming the setting; the steady start
// and a spin-up (whose end the written months start from) give no warning.
TEST(StartState, CheckWarnsOfAStartFarFromTheFirstMonth) {
  const std::string warning = "  Warning: the outlet at row 1, column 2 starts at ";
  const std::string fix =
      "; start = \"steady\" in kinflow.toml (--start steady) starts every reach at the first "
      "month's mean";
  struct Case {
    const char* initRunoff;
    const char* options;
    const char* ratio;  // "" for no warning
    const char* origin;
  } cases[] = {
      {"3.0", "", "5", "at the start (initRunoff 3 mm/hr)"},
      {"0.1", "", "0.167", "at the start (initRunoff 0.1 mm/hr)"},
      {"1.5", "", "", "at the start (initRunoff 1.5 mm/hr)"},
      {"3.0", "--start steady", "", "at the start (steady)"},
      {"3.0", "--spinup-months 1", "", "at the start (initRunoff 3 mm/hr)"},
  };
  for (const Case& c : cases) {
    TinyCase k = TinyCase::chain();
    k.rate = [](int, int, int, int, int, int) { return 0.6f; };
    k.initRunoff = c.initRunoff;
    TempDir dir;
    k.write(dir.path());
    const RunResult check = runIn(dir.path(), KINFLOW_EXE, "", std::string("--check ") + c.options);
    ASSERT_EQ(check.status, 0) << check.out;
    const std::string basin = lineStarting(check.out, "  Largest basin : ");
    EXPECT_NE(basin.find(c.origin), std::string::npos) << basin;
    const std::string line = lineStarting(check.out, "  Warning: ");
    if (std::string(c.ratio).empty()) {
      EXPECT_EQ(line, "") << c.initRunoff << " " << c.options;
      continue;
    }
    ASSERT_EQ(line.compare(0, warning.size(), warning), 0) << check.out;
    EXPECT_NE(line.find(std::string(" m3/s, ") + c.ratio +
                        " times the first month's mean inflow of its basin, "),
              std::string::npos)
        << line;
    EXPECT_EQ(line.substr(line.size() - fix.size()), fix) << line;
    // The warning sits under the basin's line, and the case can still run.
    const std::vector<std::string> out = lines(check.out);
    EXPECT_EQ(out.back(), "The case is ready to run.");
  }
}

}  // namespace

namespace {

using namespace testing_support;

// The state file of the end of (year, month) relabelled as the end of
// (toYear, toMonth), its checksum made again: what a run that had ended there
// with that state would have saved.
void relabelState(const fs::path& from, const fs::path& to, int toYear, int toMonth) {
  std::string bytes = readFile(from);
  StateHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  header.year = toYear;
  header.month = toMonth;
  header.stateChecksum = 0;
  std::memcpy(bytes.data(), &header, sizeof header);
  header.stateChecksum = fnv1a64(bytes.data(), bytes.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  writeText(to, bytes);
}

// N months of spin-up end in the state a run of those N months saves; the
// run then writes the bytes a warm start from that state writes, every month
// of the span included (the spin-up repeats the span's first months).
TEST(StartState, SpinUpEqualsAWarmStartFromTheSpinUpsEndState) {
  for (const char* options : {"", "--scheme nonlinear --start steady"}) {
    SCOPED_TRACE(options);
    TinyCase k = TinyCase::chain();
    k.endYear = 2001;
    k.endMonth = 1;  // 2000/11 to 2001/1
    TempDir spun;
    k.write(spun.path());
    const RunResult run =
        runIn(spun.path(), KINFLOW_EXE, "", std::string("--spinup-months 2 ") + options);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> out = lines(run.out);
    for (const char* line :
         {"Spin-up: 2 months, 2000/11 to 2000/12, computed first and not written; the run starts "
          "from their end state",
          "2000/11 ... spin-up", "2000/12 ... spin-up", "2000/11 ... calculating",
          "2000/12 ... calculating", "2001/1 ... calculating"}) {
      EXPECT_EQ(std::count(out.begin(), out.end(), line), 1) << line << "\n" << run.out;
    }
    EXPECT_NE(readFile(spun.path() / "runRecords/200011.txt").find("\nspinupMonths 2\n"),
              std::string::npos);

    // The spin-up's own months, saved; their end state as the month before the start.
    TempDir warm;
    TinyCase first = k;
    first.endYear = 2000;
    first.endMonth = 12;
    first.write(warm.path());
    fs::create_directories(warm.path() / "restart");
    ASSERT_EQ(runIn(warm.path(), KINFLOW_EXE, "", options).status, 0);
    relabelState(warm.path() / "restart/200012_state.bin", warm.path() / "restart/200010_state.bin",
                 2000, 10);
    fs::remove(warm.path() / "restart/200011_state.bin");
    fs::remove(warm.path() / "restart/200012_state.bin");
    k.write(warm.path());
    const RunResult continued = runIn(warm.path(), KINFLOW_EXE, "", options);
    ASSERT_EQ(continued.status, 0) << continued.out;
    ASSERT_NE(continued.out.find("Continuing from ./restart/200010_state.bin"), std::string::npos)
        << continued.out;
    for (const char* name : {"200011_dailyDischarge.bin", "200011_maxDischargeInDay.bin",
                             "200012_dailyDischarge.bin", "200012_maxDischargeInDay.bin",
                             "200101_dailyDischarge.bin", "200101_maxDischargeInDay.bin"}) {
      EXPECT_EQ(readFile(spun.path() / "output" / name), readFile(warm.path() / "output" / name))
          << name;
    }
  }
}

// A spin-up longer than the span cannot be made from its months; the check
// refuses it as the run does, before anything is written.
TEST(StartState, SpinUpLongerThanTheSpanIsRefused) {
  TinyCase k = TinyCase::chain();
  TempDir dir;
  k.write(dir.path());
  for (const char* args : {"--spinup-months 2", "--check --spinup-months 2"}) {
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", args);
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_EQ(lines(run.out).back(),
              "Option --spinup-months 2 needs a span of at least 2 months; param.dat's 2000/11 to "
              "2000/11 has 1")
        << args;
    EXPECT_FALSE(fs::exists(dir.path() / "output/200011_dailyDischarge.bin"));
  }
}

// A continued run starts from its saved state: no spin-up.
TEST(StartState, AContinuedRunMakesNoSpinUp) {
  TinyCase k = TinyCase::chain();
  TempDir dir;
  k.write(dir.path());
  fs::create_directories(dir.path() / "restart");
  ASSERT_EQ(runIn(dir.path(), KINFLOW_EXE, "", "").status, 0);
  k.startMonth = k.endMonth = 12;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", "--spinup-months 1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("No spin-up: the run continues from the saved state\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find(" ... spin-up"), std::string::npos);
}

}  // namespace
