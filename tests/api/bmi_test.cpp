// KinflowBmi on examples/small: a run driven through the interface writes
// the executable's bytes; what does not apply fails with its line and the
// process goes on; a refusal of the run's is a failed call, not an exit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/kinflow_bmi.h"
#include "test_support.h"

using namespace kinflow;

namespace {

using testing_support::readBinary;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::fs::path;

constexpr int kCells = 40 * 50;
const char* kMean = "channel_water__time_average_of_volume_flow_rate";
const char* kRunoff = "land_surface_water__runoff_volume_flux";

path copySmall(const TempDir& dir, const std::string& name) {
  const path to = dir / name;
  testing_support::fs::copy(path(KINFLOW_SOURCE_DIR) / "examples" / "small", to,
                            testing_support::fs::copy_options::recursive);
  // Only the case: what a run of the example (scripts/run-example.sh) left there is not.
  for (const auto& e : testing_support::fs::directory_iterator(to / "output")) {
    if (e.path().filename() != ".gitkeep") testing_support::fs::remove_all(e.path());
  }
  testing_support::fs::remove_all(to / "restart");
  testing_support::fs::remove_all(to / "runRecords");
  return to;
}

void expectSameOutputs(const path& a, const path& b) {
  int files = 0;
  for (const auto& entry : testing_support::fs::directory_iterator(b / "output")) {
    const path name = entry.path().filename();
    if (name.string()[0] == '.') continue;  // the example's .gitkeep
    EXPECT_EQ(readFile(a / "output" / name), readFile(entry.path())) << name;
    ++files;
  }
  EXPECT_EQ(files, 12);  // three months of two layers, gauges and balance
}

TEST(Bmi, DaysAndMonthsGiveTheExecutablesBytes) {
  TempDir dir;
  const path byProgram = copySmall(dir, "program"), byBmi = copySmall(dir, "bmi");
  ASSERT_EQ(
      testing_support::runIn(byProgram, KINFLOW_EXE, "", "--water-balance --gauges gauges.csv")
          .status,
      0);
  KinflowBmi model;
  model.SetArguments({"--water-balance", "--gauges", (byBmi / "gauges.csv").string()});
  ASSERT_EQ(model.Initialize((byBmi / "param.dat").string()), bmi::kBmiSuccess)
      << model.LastError();
  std::vector<float> mean(kCells);
  for (int day = 1; day <= 30; ++day) {
    ASSERT_EQ(model.Update(), bmi::kBmiSuccess);
    ASSERT_EQ(model.GetValue(kMean, mean.data()), bmi::kBmiSuccess);
  }
  // November's last layer is the last day's value.
  const std::vector<float> layers =
      readBinary<float>(byBmi / "output" / "200011_dailyDischarge.bin");
  ASSERT_EQ(layers.size(), std::size_t(30 * kCells));
  EXPECT_EQ(std::vector<float>(layers.end() - kCells, layers.end()), mean);
  ASSERT_EQ(model.UpdateUntil(92), bmi::kBmiSuccess);
  double now = 0;
  model.GetCurrentTime(now);
  EXPECT_EQ(now, 92);
  ASSERT_EQ(model.Finalize(), bmi::kBmiSuccess);
  expectSameOutputs(byBmi, byProgram);
}

TEST(Bmi, WhatDoesNotApplyFailsWithItsLineAndTheRunGoesOn) {
  TempDir dir;
  const path c = copySmall(dir, "case");
  KinflowBmi model;
  model.SayFailures(false);
  ASSERT_EQ(model.Initialize(c.string()), bmi::kBmiSuccess);
  int n = 0;
  int ints[4];
  double doubles[4];
  void* ptr = nullptr;
  std::vector<float> values(24 * 80);
  const int outside = 24 * 80;
  const struct {
    std::function<int()> call;
    const char* line;  // the start of its line
  } cases[] = {
      {[&] { return model.GetGridEdgeCount(0, n); },
       "GetGridEdgeCount: kinflow's grids are uniform rectilinear"},
      {[&] { return model.GetGridFaceCount(1, n); }, "GetGridFaceCount: kinflow's grids"},
      {[&] { return model.GetGridEdgeNodes(0, ints); }, "GetGridEdgeNodes: kinflow's grids"},
      {[&] { return model.GetGridFaceEdges(0, ints); }, "GetGridFaceEdges: kinflow's grids"},
      {[&] { return model.GetGridFaceNodes(0, ints); }, "GetGridFaceNodes: kinflow's grids"},
      {[&] { return model.GetGridNodesPerFace(0, ints); }, "GetGridNodesPerFace: kinflow's grids"},
      {[&] { return model.GetGridZ(1, doubles); }, "GetGridZ: grid 1 has no third dimension"},
      {[&] { return model.GetGridSpacing(4, doubles); },
       "GetGridSpacing: grid 4 is a vector of rivers"},
      {[&] { return model.GetGridRank(7, n); }, "GetGridRank: no grid 7 (grids are 0 to 4)"},
      {[&] { return model.GetVarItemsize("nothing", n); }, "GetVarItemsize: no variable nothing"},
      {[&] { return model.GetValuePtr(kRunoff, &ptr); },
       "GetValuePtr: land_surface_water__runoff_volume_flux is held per forcing cell"},
      {[&] { return model.SetValue(kMean, values.data()); },
       "SetValueAtIndices: channel_water__time_average_of_volume_flow_rate is an output"},
      {[&] { return model.SetValueAtIndices(kRunoff, &outside, 1, values.data()); },
       "SetValueAtIndices: index 1920 is outside"},
      {[&] { return model.UpdateUntil(-1); }, "UpdateUntil: time -1.000000 is not between"},
      {[&] { return model.UpdateUntil(100); }, "UpdateUntil: time 100.000000 is not between"},
      {[&] { return model.GetValue("kinflow_river__outflow_volume", doubles); },
       "GetValue: kinflow_river__outflow_volume needs the run's water balance"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.call(), bmi::kBmiFailure) << k.line;
    EXPECT_EQ(model.LastError().rfind(k.line, 0), 0u) << model.LastError();
  }
  // None of them ended the run.
  EXPECT_EQ(model.Update(), bmi::kBmiSuccess);
  double now = 0;
  model.GetCurrentTime(now);
  EXPECT_EQ(now, 1);
}

TEST(Bmi, RunoffSetIsTheDayRouted) {
  TempDir dir;
  const path c = copySmall(dir, "case");
  KinflowBmi model;
  ASSERT_EQ(model.Initialize(c.string()), bmi::kBmiSuccess);
  std::vector<float> runoff(24 * 80);
  ASSERT_EQ(model.GetValue(kRunoff, runoff.data()), bmi::kBmiSuccess);
  // Day 1 of the month's file, hour by hour.
  const std::vector<float> file = readBinary<float>(c / "input" / "200011_rain.bin");
  EXPECT_EQ(std::vector<float>(file.begin(), file.begin() + 24 * 80), runoff);
  std::vector<float> none(24 * 80, 0.0f);
  ASSERT_EQ(model.SetValue(kRunoff, none.data()), bmi::kBmiSuccess);
  ASSERT_EQ(model.GetValue(kRunoff, runoff.data()), bmi::kBmiSuccess);
  EXPECT_EQ(runoff, none);
  none[5] = std::nanf("");
  EXPECT_EQ(model.SetValue(kRunoff, none.data()), bmi::kBmiFailure);
  EXPECT_NE(model.LastError().find(std::string(kRunoff) + " given through the BMI"),
            std::string::npos)
      << model.LastError();
  EXPECT_EQ(model.Update(), bmi::kBmiFailure);  // the run ended with the refusal
}

TEST(Bmi, ARefusalIsAFailedCallNotAnExit) {
  TempDir dir;
  const path c = copySmall(dir, "case");
  testing_support::fs::remove(c / "input" / "200012_rain.bin");
  const auto expected = testing_support::runIn(c, KINFLOW_EXE);
  ASSERT_EQ(expected.status, 1);
  const std::string line = testing_support::lines(expected.out).back();
  KinflowBmi model;
  EXPECT_EQ(model.Initialize((c / "param.dat").string()), bmi::kBmiFailure);
  EXPECT_EQ(model.LastError(), line);
  EXPECT_EQ(model.Update(), bmi::kBmiFailure);
  // The model can take a case again once the case is whole.
  testing_support::fs::copy(
      path(KINFLOW_SOURCE_DIR) / "examples" / "small" / "input" / "200012_rain.bin",
      c / "input" / "200012_rain.bin");
  EXPECT_EQ(model.Initialize(c.string()), bmi::kBmiSuccess);
  EXPECT_EQ(model.Finalize(), bmi::kBmiSuccess);
}

}  // namespace
