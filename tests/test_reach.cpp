// Reach parameters, the initial profile and the daily statistics, checked
// against worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "reference/Cell.h"

using namespace kinflow;

namespace {

// A routed cell of width 926.885986328125 m (the equator, topoScale 10).
Cell equatorCell(int flowDir, int flowAcc, Cell* downstream = nullptr) {
  Cell cell{};
  cell.setElevation(1, 1, 3, 3, -15.0f / 3600.0f - 0.0025f, 0.0f, 10, 100.0f);
  cell.setNULL();
  cell.cellWidth = 926.885986328125f;
  cell.flowDir = flowDir;
  cell.flowAcc = flowAcc;
  cell.riverNum = 1;
  cell.downstream = downstream;
  return cell;
}

constexpr double kNSlope = 0.4;
constexpr double kNChannel = 0.03;

void prepare(Cell& cell, int areaThreshold, int spaceSteps = 4) {
  cell.Set_parameter(kNSlope, kNChannel, areaThreshold, spaceSteps, 60, 0.6, 60, 10);
}

TEST(ReachParameters, ChannelWidthFollowsTheDrainageArea) {
  Cell cell = equatorCell(0, 100);
  prepare(cell, 50);
  EXPECT_EQ(cell.manningN, kNChannel);
  const double area = 926.885986328125 * (100 * 926.6 / 1000.0) / 1000.0;
  EXPECT_NEAR(area, 85.885, 1e-3);
  EXPECT_NEAR(cell.flowWidth, 22.43376, 1e-5);
}

TEST(ReachParameters, ThresholdSeparatesSlopeFromChannel) {
  Cell atThreshold = equatorCell(3, 20);
  prepare(atThreshold, 20);
  EXPECT_EQ(atThreshold.manningN, kNSlope);
  // A slope reach draining east spreads the cell over its own width.
  EXPECT_EQ(atThreshold.reachLength, 926.885986328125);
  EXPECT_EQ(atThreshold.flowWidth, 926.6);

  Cell above = equatorCell(3, 21);
  prepare(above, 20);
  EXPECT_EQ(above.manningN, kNChannel);
}

TEST(ReachParameters, LengthByDirection) {
  const double L0 = 10 * 92.6886;
  const double w = 926.885986328125;
  struct Case {
    int code;
    double length;
  };
  for (const Case& k :
       {Case{1, L0}, Case{5, L0}, Case{3, w}, Case{7, w}, Case{2, std::sqrt(L0 * L0 + w * w)},
        Case{8, std::sqrt(L0 * L0 + w * w)}, Case{0, std::sqrt(L0 * L0 + w * w)}}) {
    Cell down = equatorCell(0, 1);
    Cell cell = equatorCell(k.code, 1, k.code == 0 ? nullptr : &down);
    prepare(cell, 5);
    EXPECT_EQ(cell.reachLength, k.length) << "code " << k.code;
    EXPECT_EQ(cell.dx, k.length / 4) << "code " << k.code;
  }
}

TEST(ReachParameters, SlopeFloorAndOutletTangent) {
  Cell outlet = equatorCell(0, 3);
  prepare(outlet, 5);
  EXPECT_DOUBLE_EQ(outlet.sinSlope, 0.000999999547497755);
  EXPECT_EQ(outlet.sinSlope, std::sin(std::atan(0.0010000000474974513)));

  Cell higher = equatorCell(3, 1);
  higher.elevation = 100.0f;
  Cell down = equatorCell(0, 2);
  down.elevation = 100.5f;
  higher.downstream = &down;
  prepare(higher, 5);
  EXPECT_EQ(higher.sinSlope, std::sin(std::atan(1e-05)));
  EXPECT_NEAR(higher.sinSlope, 9.9999999995e-06, 1e-16);

  // A real drop: the tangent of drop / length taken as an angle.
  down.elevation = 90.0f;
  Cell steep = equatorCell(3, 1, &down);
  prepare(steep, 5);
  EXPECT_EQ(steep.sinSlope, std::sin(std::atan(std::tan(10.0 / 926.885986328125))));
}

TEST(ReachParameters, KinematicCoefficients) {
  Cell cell = equatorCell(5, 40);
  prepare(cell, 5);
  EXPECT_EQ(cell.powerM, 1.666667);
  // 40 cells of 926.886 m by 926.6 m: 34.354 km2, a channel 1.0617 x 34.354^0.685 = 11.975 m
  // wide; alpha = 11.975^(-2/3) / 0.03 x sqrt(0.001) = 0.20138.
  EXPECT_NEAR(cell.flowWidth, 11.97514853902959, 1e-12);
  EXPECT_EQ(cell.invWidth, 1.0 / cell.flowWidth);
  EXPECT_NEAR(cell.alpha, 0.20138371500892835, 1e-13);
  // Q = alpha A^m is Manning's equation for a wide channel, whose hydraulic
  // radius is A / B: Q = A (A / B)^(2/3) sqrt(S) / n.
  for (const double area : {0.01, 3.0, 40.0}) {  // m2
    const double manning =
        area * std::pow(area / cell.flowWidth, 2.0 / 3.0) * std::sqrt(cell.sinSlope) / kNChannel;
    EXPECT_NEAR(cell.alpha * std::pow(area, cell.powerM), manning, 1e-5 * manning) << area;
  }
  for (int d = 0; d < kMaxDays; ++d) {
    for (int h = 0; h < kHoursPerDay; ++h) EXPECT_EQ(cell.GetHourlyFlow(d, h), 0.0f);
  }
}

// The steady profile carries the initial runoff of the cells above: 0.5 mm/hr
// over a cell of 926.886 m by 926.886 m is 0.5e-3 / 3600 x 859117.6 m2 =
// 0.1193219 m3/s per cell.
TEST(InitialState, LinearProfileFromInflowToOutflow) {
  const double initRunoff = 0.5;
  const double perCell = 0.11932189504496256;  // m3/s

  Cell single = equatorCell(0, 7);
  prepare(single, 5, 1);
  single.initialize(initRunoff, 10);
  EXPECT_NEAR(single.qCurrent[0], 6 * perCell, 1e-15);  // the 6 cells above
  EXPECT_NEAR(single.qCurrent[1], 7 * perCell, 1e-15);  // and its own

  Cell headwater = equatorCell(0, 1);
  prepare(headwater, 5, 4);
  headwater.initialize(initRunoff, 10);
  EXPECT_EQ(headwater.qCurrent[0], 0.0);
  EXPECT_EQ(headwater.qNext[0], 0.0);
  EXPECT_NEAR(headwater.qCurrent[4], perCell, 1e-15);
  EXPECT_NEAR(headwater.qCurrent[2], perCell / 2, 1e-15);
  // Spread over the diagonal reach, sqrt(926.886^2 + 926.886^2) = 1310.81 m.
  EXPECT_NEAR(headwater.reachLength, 1310.814742306273, 1e-9);
  EXPECT_NEAR(headwater.mQlc, 9.102880154904674e-05, 1e-18);
  EXPECT_EQ(headwater.mQln, headwater.mQlc);
  // Steady: the reach's own runoff makes up the rise along it.
  EXPECT_NEAR(headwater.mQln * headwater.reachLength, headwater.qCurrent[4], 1e-12);
}

TEST(DailyStatistics, MeanAndMaximumOfADay) {
  Cell cell = equatorCell(0, 1);
  prepare(cell, 5);
  for (int h = 0; h < 24; ++h) {
    cell.hourlyFlow[0][h] = 2.0f;
    cell.hourlyFlow[2][h] = h == 12 ? 5.0f : 0.0f;
    cell.hourlyFlow[3][h] = -1.0f;
  }
  EXPECT_EQ(cell.GetDailyFlow(0), 2.0f);
  EXPECT_EQ(cell.GetHourlyFlowMax(0), 2.0f);
  EXPECT_EQ(cell.GetDailyFlow(1), 0.0f);
  EXPECT_EQ(cell.GetHourlyFlowMax(1), 0.0f);
  EXPECT_EQ(cell.GetDailyFlow(2), 5.0f / 24.0f);
  EXPECT_NEAR(cell.GetDailyFlow(2), 0.20833333f, 1e-8);
  EXPECT_EQ(cell.GetHourlyFlowMax(2), 5.0f);
  EXPECT_EQ(cell.GetHourlyFlowMax(3), 0.0f);  // never below zero

  // The mean is a single-precision running sum in hour order.
  float sum = 0.0f;
  for (int h = 0; h < 24; ++h) {
    cell.hourlyFlow[4][h] = 0.1f * static_cast<float>(h + 1) / 3.0f;
    sum += cell.hourlyFlow[4][h];
  }
  EXPECT_EQ(cell.GetDailyFlow(4), sum / 24.0f);

  cell.deleteQandA();
  EXPECT_EQ(cell.hourlyFlow, nullptr);
  EXPECT_EQ(cell.qCurrent, nullptr);
}

}  // namespace
