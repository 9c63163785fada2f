// How result files reach their names: written aside, renamed when complete,
// never through a link, with the left-overs of a killed run cleared away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Links and files a killed or earlier run may leave in ./output. The run
// writes its results as usual, touches no link's target and leaves no
// temporary file.
TEST(ResultFiles, LinksAndLeftOversInOutput) {
  struct Case {
    const char* what;
    const char* link;      // made a link to a file outside ./output, or nullptr
    const char* leftOver;  // a file left there, or nullptr
  };
  const Case cases[] = {
      {"link at a result's name", "output/200011_dailyDischarge.bin", nullptr},
      {"link at the other result's name", "output/200011_maxDischargeInDay.bin", nullptr},
      {"link at a temporary name", "output/.200011_dailyDischarge.bin.tmp", nullptr},
      {"temporary file of this month", nullptr, "output/.200011_maxDischargeInDay.bin.tmp"},
      {"temporary file of another month", nullptr, "output/.199905_dailyDischarge.bin.tmp"},
  };
  TempDir reference;
  TinyCase::chain().write(reference.path());
  ASSERT_EQ(runIn(reference.path(), KINFLOW_EXE).status, 0);
  const std::string mean = readFile(reference / "output/200011_dailyDischarge.bin");
  const std::string largest = readFile(reference / "output/200011_maxDischargeInDay.bin");
  ASSERT_EQ(mean.size(), 30u * 12u * 4u);

  for (const Case& k : cases) {
    TempDir dir;
    TinyCase::chain().write(dir.path());
    writeText(dir / "target", "not a result");
    if (k.link != nullptr) fs::create_symlink(dir / "target", dir / k.link);
    if (k.leftOver != nullptr) writeText(dir / k.leftOver, "half a month");
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    ASSERT_EQ(run.status, 0) << k.what << "\n" << run.out;
    EXPECT_EQ(readFile(dir / "target"), "not a result") << k.what;
    EXPECT_EQ(entriesOf(dir / "output"), (std::vector<std::string>{"200011_dailyDischarge.bin",
                                                                   "200011_maxDischargeInDay.bin"}))
        << k.what;
    EXPECT_FALSE(fs::is_symlink(dir / "output/200011_dailyDischarge.bin")) << k.what;
    EXPECT_EQ(readFile(dir / "output/200011_dailyDischarge.bin"), mean) << k.what;
    EXPECT_EQ(readFile(dir / "output/200011_maxDischargeInDay.bin"), largest) << k.what;
  }
}

}  // namespace
