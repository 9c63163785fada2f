// The committed example case, run as a user runs it: the console and every
// file written are those of the last release's kinflow, pinned here (the
// console as a file, the files by checksum) so that no later change to the
// engine, the settings or the write path moves a byte of a plain run.
#include <gtest/gtest.h>

#include <map>

#include "base/checksum.h"
#include "test_support.h"

using namespace kinflow;

namespace {

using namespace testing_support;

const fs::path kExample = fs::path(KINFLOW_SOURCE_DIR) / "examples/small";
const fs::path kConsole = fs::path(KINFLOW_SOURCE_DIR) / "tests/fixtures/example_small/console.txt";

// FNV-1a of each file the release wrote for the plain run.
const std::map<std::string, std::uint64_t> kReleaseFiles = {
    {"output/200011_dailyDischarge.bin", 0xa8d05fa4ddcb6b92ull},
    {"output/200011_maxDischargeInDay.bin", 0x57b28591fc4b8b2eull},
    {"output/200012_dailyDischarge.bin", 0x8aa0d25da8e78983ull},
    {"output/200012_maxDischargeInDay.bin", 0xb358ce60e792d0cfull},
    {"output/200101_dailyDischarge.bin", 0xd6439b8e09d0419cull},
    {"output/200101_maxDischargeInDay.bin", 0x7b9f7f2d9f1f6e30ull},
    {"runRecords/200011.txt", 0x49fa6e39e285630dull},
    {"runRecords/200012.txt", 0x3c9ab259cc8dcd58ull},
    {"runRecords/200101.txt", 0x9f5f13a31ffac615ull},
};

TEST(ExampleCase, PlainRunKeepsTheReleasesConsoleAndBytes) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    TempDir dir;
    for (const char* part : {"param.dat", "topoData", "input"}) {
      fs::copy(kExample / part, dir / part, fs::copy_options::recursive);
    }
    fs::create_directory(dir / "output");

    const RunResult run = runIn(dir.path(), KINFLOW_EXE,
                                "OMP_NUM_THREADS=" + std::to_string(threads), "--no-progress");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, readFile(kConsole));
    EXPECT_EQ(run.err, "");

    std::map<std::string, std::uint64_t> written;
    for (const char* folder : {"output", "runRecords"}) {
      for (const auto& entry : fs::directory_iterator(dir / folder)) {
        const std::string bytes = readFile(entry.path());
        written[fs::relative(entry.path(), dir.path()).string()] =
            fnv1a64(bytes.data(), bytes.size());
      }
    }
    EXPECT_EQ(written, kReleaseFiles);
  }
}

}  // namespace
