// param.dat written by the companion tools reads back as the same values, in
// the example's layout, and never appears half written.

#include "case/param_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/console.h"

using namespace kinflow;

namespace fs = std::filesystem;

namespace {

template <typename T>
bool sameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSame(const RunParameters& a, const RunParameters& b) {
  EXPECT_EQ(a.topoScale, b.topoScale);
  EXPECT_EQ(a.nCol, b.nCol);
  EXPECT_EQ(a.nRow, b.nRow);
  EXPECT_TRUE(sameBits(a.swLon, b.swLon));
  EXPECT_TRUE(sameBits(a.swLat, b.swLat));
  EXPECT_EQ(a.inCol, b.inCol);
  EXPECT_EQ(a.inRow, b.inRow);
  EXPECT_TRUE(sameBits(a.lonRes, b.lonRes));
  EXPECT_TRUE(sameBits(a.latRes, b.latRes));
  EXPECT_TRUE(sameBits(a.inLon0, b.inLon0));
  EXPECT_TRUE(sameBits(a.inLat0, b.inLat0));
  EXPECT_EQ(a.inputInterval, b.inputInterval);
  EXPECT_EQ(a.startYear, b.startYear);
  EXPECT_EQ(a.endYear, b.endYear);
  EXPECT_EQ(a.startMonth, b.startMonth);
  EXPECT_EQ(a.endMonth, b.endMonth);
  EXPECT_EQ(a.timeStep, b.timeStep);
  EXPECT_EQ(a.spaceSteps, b.spaceSteps);
  EXPECT_TRUE(sameBits(a.weight, b.weight));
  EXPECT_TRUE(sameBits(a.nSlope, b.nSlope));
  EXPECT_TRUE(sameBits(a.nChannel, b.nChannel));
  EXPECT_EQ(a.areaThreshold, b.areaThreshold);
  EXPECT_TRUE(sameBits(a.initRunoff, b.initRunoff));
  EXPECT_EQ(a.subSteps, b.subSteps);
}

class ParamFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kinflow-param-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ParamFile, ExampleRoundTripsToTheSameValues) {
  RunParameters example;
  std::string error;
  ASSERT_TRUE(readParamFile(KINFLOW_SOURCE_DIR "/examples/small/param.dat", example, error))
      << error;
  const fs::path path = dir_ / "param.dat";
  writeParamFile(path.string(), example);
  RunParameters again;
  ASSERT_TRUE(readParamFile(path.string(), again, error)) << error;
  expectSame(example, again);
  EXPECT_FALSE(fs::exists(dir_ / "param.dat.tmp"));
}

TEST_F(ParamFile, LayoutIsOneGroupPerLine) {
  RunParameters p;
  p.topoScale = 10;
  p.nCol = 50;
  p.nRow = 40;
  p.swLon = 138.0f;
  p.swLat = -35.5f;
  p.inCol = 10;
  p.inRow = 8;
  p.lonRes = 0.25f;
  p.latRes = 0.1f;
  p.inLon0 = 138.125f;
  p.inLat0 = -35.45f;
  p.inputInterval = 3600;
  p.startYear = 2000;
  p.endYear = 2001;
  p.startMonth = 11;
  p.endMonth = 1;
  p.timeStep = 600;
  p.spaceSteps = 4;
  p.weight = 0.6;
  p.nSlope = 0.4;
  p.nChannel = 0.03;
  p.areaThreshold = 50;
  p.initRunoff = 0.5;
  EXPECT_EQ(
      formatParamFile(p),
      "10\n50 40\n138.0 -35.5\n10 8\n0.25 0.1\n138.125\n-35.45\n3600\n2000 2001 11 1\n600\n4\n"
      "0.6\n0.4\n0.03\n50\n0.5\n");
}

TEST_F(ParamFile, FaultsNameTheFile) {
  RunParameters p;
  std::string error;
  const fs::path missing = dir_ / "none" / "param.dat";
  EXPECT_FALSE(readParamFile(missing.string(), p, error));
  EXPECT_EQ(error, missing.string() + ": cannot open");

  const fs::path shortFile = dir_ / "short.dat";
  std::ofstream(shortFile) << "10\n50 40\n";
  EXPECT_FALSE(readParamFile(shortFile.string(), p, error));
  EXPECT_EQ(error, shortFile.string() + ": value 4 (swLon) is missing or not a number");

  try {
    writeParamFile(missing.string(), RunParameters{});
    ADD_FAILURE() << "wrote into a missing directory";
  } catch (const Refusal& refusal) {
    EXPECT_EQ(std::string(refusal.what()),
              missing.string() + " cannot be written: No such file or directory");
  }
}

}  // namespace
