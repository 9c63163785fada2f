// A state written by an earlier kinflow, kept as a file: continuing from it
// must give the bytes that kinflow wrote then. The fixture's files (the
// November state, December's results, the December state and the console
// from "Simulation starts" on) were made by the record-per-cell engine before
// the compact store replaced it; the format and its promise outlive engines.
#include <gtest/gtest.h>

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

const fs::path kFixture = fs::path(KINFLOW_SOURCE_DIR) / "tests/fixtures/warm_start";

// Rivers 1, 2, 4 and 5 of a 7 x 9 grid of east-draining rows are selected:
// river 3 is routed but neither advanced nor reported, and one selected cell
// (row 2, column 1) has flowAcc 0, so it is reported but never advanced.
TinyCase fixtureCase() {
  TinyCase k = TinyCase::riverRows(7, 9, "0.04");
  k.riverList = "1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0\n5 0 0 0 0 0 0 0\n";
  k.flowAcc[2 * 9 + 1] = 0;
  k.startYear = k.endYear = 2000;
  k.startMonth = k.endMonth = 12;
  return k;
}

TEST(WarmStartFixture, AnOlderStateContinuesWithTheBytesOfItsTime) {
  for (int threads : {1, 2, 3}) {
    TempDir dir;
    fixtureCase().write(dir.path());
    fs::create_directories(dir / "restart");
    fs::copy_file(kFixture / "200011_state.bin", dir / "restart/200011_state.bin");

    const RunResult run =
        runIn(dir.path(), KINFLOW_EXE, "OMP_NUM_THREADS=" + std::to_string(threads));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string out = run.out;
    const auto from = out.find("Simulation starts");
    ASSERT_NE(from, std::string::npos) << out;
    EXPECT_EQ(out.substr(from), readFile(kFixture / "console.txt")) << threads << " threads";
    for (const char* file : {"output/200012_dailyDischarge.bin",
                             "output/200012_maxDischargeInDay.bin", "restart/200012_state.bin"}) {
      const std::string expected = readFile(kFixture / fs::path(file).filename());
      ASSERT_FALSE(expected.empty()) << file;
      EXPECT_EQ(readFile(dir / file), expected) << file << ", " << threads << " threads";
    }
  }
}

}  // namespace
