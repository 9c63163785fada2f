// The day sweep on generated cases large enough to be cut into several work
// units: one basin gathering most cells (tilted relief) and many basins of
// mixed sizes (dome relief). Neither the thread count nor the pow path
// changes a byte of the results or of the warm-start state, with either
// scheme (the nonlinear one with its water balance, which carries the
// withdrawals that found no water).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support.h"

namespace {

using namespace testing_support;

// Every result and state file of a run, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

TEST(SweepGenerated, ThreadCountAndPowPathDoNotChangeAByte) {
  for (const char* scheme : {"", "--scheme nonlinear --water-balance"}) {
    for (const char* relief : {"tilted", "dome"}) {
      SCOPED_TRACE(std::string(relief) + " " + scheme);
      std::map<std::string, std::string> first;
      for (const char* env : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=2", "OMP_NUM_THREADS=3",
                              "OMP_NUM_THREADS=2 KINFLOW_SCALAR_POW=1"}) {
        TempDir dir;
        const std::string command = std::string("'") + GENCASE_EXE + "' --classic --out '" +
                                    dir.path().string() +
                                    "' --rows 48 --cols 64 --seed 11 --relief " + relief +
                                    " --start-year 2000 --start-month 1 --months 2 --time-step 1200"
                                    " --space-steps 3 --forcing-cell 8 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::create_directories(dir.path() / "restart");
        const RunResult run = runIn(dir.path(), KINFLOW_EXE, env, scheme);
        ASSERT_EQ(run.status, 0) << run.out;
        std::map<std::string, std::string> files = filesUnder(dir / "output");
        for (auto& [name, bytes] : filesUnder(dir / "restart")) files["restart/" + name] = bytes;
        ASSERT_GE(files.size(), 5u) << env;
        if (first.empty()) {
          first = files;
        } else {
          EXPECT_TRUE(files == first) << env;
        }
      }
    }
  }
}

}  // namespace
