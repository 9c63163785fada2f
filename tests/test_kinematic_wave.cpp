// The hourly kinematic-wave step: lateral inflow, the node update against its
// literal form, steady states, and water balance along a chain of reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "reference/Cell.h"
#include "forcing/ROF.h"
#include "literal_kinematic_wave.h"

using namespace kinflow;

namespace {

constexpr int kTopoScale = 10;

// A routed reach at about 35 N draining east, fed by `forcing`.
void makeReach(Cell& cell, ROF& forcing, int flowDir, int flowAcc, int spaceSteps, int timeStep,
               double initRunoff, int areaThreshold = 0) {
  cell = Cell{};
  cell.setElevation(1, 1, 3, 3, 35.0f, 138.0f, kTopoScale, 100.0f);
  cell.setNULL();
  cell.flowDir = flowDir;
  cell.flowAcc = flowAcc;
  cell.riverNum = 1;
  cell.forcing = &forcing;
  cell.Set_parameter(0.4, 0.03, areaThreshold, spaceSteps, timeStep, 0.6, 3600 / timeStep,
                     kTopoScale);
  cell.initialize(initRunoff, kTopoScale);
}

void fill(ROF& forcing, float rate) {
  forcing.initialize();
  for (auto& day : forcing.value) {
    for (float& v : day) v = rate;
  }
}

TEST(LateralRunoff, PreviousHourComesFromTheDayBeforeAtHourOne) {
  ROF forcing{};
  forcing.initialize();
  forcing.value[0][23] = -999.0f;  // last hour of the previous month
  forcing.value[1][0] = 0.0f;
  forcing.value[1][5] = 3.0f;
  forcing.value[1][6] = 4.0f;
  forcing.value[1][23] = 5.0f;
  forcing.value[2][0] = 6.0f;
  Cell cell;
  makeReach(cell, forcing, 3, 1, 4, 60, 0.0);
  // What an hour's lateral inflow brings along the whole reach is the hour's
  // runoff depth on the cell's area, 926.886 m north to south by its width.
  const double area = 926.886 * static_cast<double>(cell.cellWidth);                  // m2
  auto volume = [&](double lateral) { return lateral * cell.reachLength * 3600.0; };  // m3
  testing::internal::CaptureStdout();
  cell.getLateralRunoff(1, 1, kTopoScale);
  const std::string warning = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(volume(cell.mQlc), -0.999 * area, 1e-12 * 0.999 * area);
  EXPECT_EQ(cell.mQln, 0.0);
  std::ostringstream expected;
  expected << "mQlc: " << cell.mQlc << "  mQln: " << cell.mQln << "\n";
  EXPECT_EQ(warning, expected.str());

  testing::internal::CaptureStdout();
  cell.getLateralRunoff(1, 7, kTopoScale);
  cell.getLateralRunoff(2, 1, kTopoScale);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no negative inflow, no line
  EXPECT_NEAR(volume(cell.mQlc), 0.005 * area, 1e-12 * area);
  EXPECT_NEAR(volume(cell.mQln), 0.006 * area, 1e-12 * area);
  cell.getLateralRunoff(1, 7, kTopoScale);
  EXPECT_NEAR(volume(cell.mQlc), 0.003 * area, 1e-12 * area);
  EXPECT_NEAR(volume(cell.mQln), 0.004 * area, 1e-12 * area);
}

// The optimised step must give the same bits as the formula written out
// literally, through rising, falling, dry and negative forcing.
TEST(KinematicWave, MatchesTheLiteralSchemeBitForBit) {
  struct Case {
    int flowDir, flowAcc, spaceSteps, timeStep, areaThreshold;
    double initRunoff;
  };
  const Case cases[] = {{3, 1, 4, 60, 0, 0.0},
                        {5, 40, 4, 600, 10, 0.5},
                        {2, 7, 1, 3600, 10, 1.0},
                        {0, 300, 7, 7, 100, 2.0},
                        {7, 3, 3, 120, 10, 0.0}};
  for (const Case& k : cases) {
    ROF forcing{};
    forcing.initialize();
    for (int d = 0; d < kForcingDays; ++d) {
      for (int h = 0; h < 24; ++h) {
        const double t = d * 24 + h;
        forcing.value[d][h] = static_cast<float>(std::max(0.0, 8.0 * std::sin(t / 7.0))) +
                              (h == 5 && d == 2 ? -999.0f : 0.0f);
      }
    }
    Cell upstreamCell;  // feeds both reaches with a varying hydrograph
    makeReach(upstreamCell, forcing, 3, 1, 1, 600, 0.0);
    for (int d = 0; d < kMaxDays; ++d) {
      for (int h = 0; h < 24; ++h) {
        upstreamCell.hourlyFlow[d][h] = static_cast<float>(d % 3 == 1 ? 0.0 : 5.0 + h * 0.37);
      }
    }
    Cell fast, literal;
    for (Cell* cell : {&fast, &literal}) {
      makeReach(*cell, forcing, k.flowDir, k.flowAcc, k.spaceSteps, k.timeStep, k.initRunoff,
                k.areaThreshold);
      if (k.flowAcc > 1) {
        cell->upstream[0] = &upstreamCell;
        cell->upstreamCount = 1;
      }
    }
    const int subSteps = 3600 / k.timeStep;
    testing::internal::CaptureStdout();  // the -999 hour warns
    for (int day = 1; day <= 5; ++day) {
      for (int hour = 1; hour <= 24; ++hour) {
        fast.getLateralRunoff(day, hour, kTopoScale);
        literal.getLateralRunoff(day, hour, kTopoScale);
        fast.Calculate(day, hour, subSteps);
        literalCalculate(literal, day, hour, subSteps);
        ASSERT_EQ(fast.GetHourlyFlow(day - 1, hour - 1), literal.GetHourlyFlow(day - 1, hour - 1))
            << "flowAcc " << k.flowAcc << " day " << day << " hour " << hour;
        for (int j = 0; j <= k.spaceSteps; ++j) {
          ASSERT_EQ(fast.qCurrent[j], literal.qCurrent[j]);
          ASSERT_EQ(fast.qNext[j], literal.qNext[j]);
        }
      }
    }
    testing::internal::GetCapturedStdout();
  }
}

TEST(KinematicWave, HeadwaterFedWithItsInitialRunoffStaysSteady) {
  ROF forcing{};
  fill(forcing, 0.5f);
  Cell cell;
  makeReach(cell, forcing, 3, 1, 4, 60, 0.5);
  const double initialOutflow = cell.qCurrent[4];
  ASSERT_GT(initialOutflow, 0.0);
  for (int day = 1; day <= 3; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      cell.getLateralRunoff(day, hour, kTopoScale);
      cell.Calculate(day, hour, 60);
      EXPECT_NEAR(cell.GetHourlyFlow(day - 1, hour - 1), initialOutflow, initialOutflow * 1e-6);
    }
  }
}

TEST(KinematicWave, DryReachStaysDryAndWetsUnderRain) {
  ROF dry{};
  fill(dry, 0.0f);
  Cell cell;
  makeReach(cell, dry, 3, 1, 4, 60, 0.0);
  for (int hour = 1; hour <= 24; ++hour) {
    cell.getLateralRunoff(1, hour, kTopoScale);
    cell.Calculate(1, hour, 60);
    EXPECT_EQ(cell.GetHourlyFlow(0, hour - 1), 0.0f);
  }

  ROF rain{};
  fill(rain, 2.0f);
  makeReach(cell, rain, 3, 1, 4, 60, 0.0);
  cell.getLateralRunoff(1, 1, kTopoScale);
  cell.Calculate(1, 1, 1);  // one sub-step
  EXPECT_GT(cell.qCurrent[1], 0.0);
  EXPECT_EQ(cell.GetHourlyFlow(0, 0), static_cast<float>(cell.qCurrent[4]));
}

TEST(KinematicWave, ReachWithoutUpstreamCellsDrainsItsInflowNode) {
  ROF forcing{};
  fill(forcing, 1.0f);
  Cell cell;
  makeReach(cell, forcing, 3, 50, 4, 60, 1.0);
  ASSERT_GT(cell.qCurrent[0], 0.0);  // initial profile starts at Qin > 0
  cell.getLateralRunoff(1, 1, kTopoScale);
  cell.Calculate(1, 1, 60);
  EXPECT_EQ(cell.qNext[0], 0.0);
  EXPECT_EQ(cell.qCurrent[0], 0.0);
}

// Three reaches in a chain under constant rain: water is conserved on the
// way and the outlet settles at the runoff of the whole drainage area.
TEST(KinematicWave, ChainConservesWaterAndReachesEquilibrium) {
  const float rate = 2.0f;
  ROF forcing{};
  fill(forcing, rate);
  Cell chain[3];
  for (int k = 0; k < 3; ++k) makeReach(chain[k], forcing, 3, k + 1, 4, 60, 0.0);
  for (int k = 1; k < 3; ++k) {
    chain[k].upstream[0] = &chain[k - 1];
    chain[k].upstreamCount = 1;
  }
  auto storage = [](const Cell& cell) {  // A = (Q / alpha)^(1/m), trapezoids along the reach
    double volume = 0.0;
    for (int j = 1; j <= cell.spaceSteps; ++j) {
      const double a0 = std::pow(cell.qCurrent[j - 1] / cell.alpha, 1.0 / cell.powerM);
      const double a1 = std::pow(cell.qCurrent[j] / cell.alpha, 1.0 / cell.powerM);
      volume += 0.5 * (a0 + a1) * cell.dx;
    }
    return volume;
  };

  double inflow = 0.0;   // m3 of lateral inflow
  double outflow = 0.0;  // m3 through the outlet
  const int days = 20;
  for (int day = 1; day <= days; ++day) {
    for (int k = 0; k < 3; ++k) {  // each cell runs the whole day before the next
      for (int hour = 1; hour <= 24; ++hour) {
        chain[k].getLateralRunoff(day, hour, kTopoScale);
        chain[k].Calculate(day, hour, 60);
        inflow += chain[k].mQln * chain[k].reachLength * 3600.0;
      }
    }
    for (int hour = 1; hour <= 24; ++hour)
      outflow += chain[2].GetHourlyFlow(day - 1, hour - 1) * 3600.0;
    if (day == 1) {
      const double stored = storage(chain[0]) + storage(chain[1]) + storage(chain[2]);
      EXPECT_NEAR(inflow, outflow + stored, 0.02 * inflow) << "after the first day";
    }
  }
  const double equilibrium = 3 * chain[0].mQln * chain[0].reachLength;
  EXPECT_NEAR(chain[2].GetHourlyFlow(days - 1, 23), equilibrium, 1e-5 * equilibrium);
}

}  // namespace
