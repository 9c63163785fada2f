// Reach geometry, hydraulic parameters and the steady initial profile of a
// routed cell. Every expression keeps the model's order of operations: a
// regrouping changes results in the last bit, and that grows downstream.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "cell/Cell.h"

void Cell::Set_parameter(double nSlope, double nChannel, int areaThreshold, int spaceStepsValue,
                         int timeStepValue, double weightValue, int subSteps,
                         int topoScale) {
  // Start-up and set-up reject other codes and step counts before any reach
  // is prepared; subSteps is otherwise used only by Calculate.
  assert(flowDir >= 0 && flowDir <= 8);
  assert(spaceStepsValue >= 1);
  assert(subSteps >= 1);
  (void)subSteps;

  const double L0 = topoScale * 92.6886;
  const double width = cellWidth;
  switch (flowDir) {
    case 1:
    case 5:
      reachLength = L0;
      break;
    case 3:
    case 7:
      reachLength = width;
      break;
    default:  // diagonals and the outlet code 0
      reachLength = std::sqrt(L0 * L0 + width * width);
      break;
  }

  double tangent = 0.0010000000474974513;  // 0.001f widened: reach without a downstream cell
  if (downstream != nullptr) {
    const float drop = elevation - downstream->elevation;
    tangent = std::max(1e-05, std::tan(static_cast<double>(drop) / reachLength));
  }
  sinSlope = std::sin(std::atan(tangent));

  if (flowAcc > areaThreshold) {
    const double areaKm2 = width * (flowAcc * 926.6 / 1000.0) / 1000.0;
    flowWidth = std::pow(areaKm2, 0.685081138) * 1.061722301;
    manningN = nChannel;
  } else {
    flowWidth = 926.6 * width / reachLength;
    manningN = nSlope;
  }

  spaceSteps = spaceStepsValue;
  timeStep = timeStepValue;
  weight = weightValue;
  dx = reachLength / spaceSteps;
  const std::size_t nodes = static_cast<std::size_t>(spaceSteps) + 1;  // no int overflow
  qCurrent.reset(new double[nodes]);
  qNext.reset(new double[nodes]);

  invWidth = 1.0 / flowWidth;
  unitCoef = 1.0;
  powerM = 1.666667;
  alpha = std::pow(invWidth, 0.6666669999999999) / manningN * std::sqrt(sinSlope);

  celerityPower = (powerM - 1.0) / powerM;
  alphaRoot = std::pow(alpha, 1.0 / powerM);
  dtOverDx = static_cast<double>(timeStep) / dx;
  oneMinusWeight = 1.0 - weight;

  hourlyFlow.reset(new float[kMaxDays][kHoursPerDay]());
}

void Cell::initialize(double initRunoff, int topoScale) {
  const int N = spaceSteps;
  const double width = cellWidth;
  const double u = ((0.001 * initRunoff) / 3600.0) * 92.6886 * topoScale;
  // flowAcc - 1 in double: the same value, and no overflow at INT_MIN.
  const double qIn = ((static_cast<double>(flowAcc) - 1.0) * u) * width;
  const double qOut = (u * flowAcc) * width;
  for (int i = 0; i <= N; ++i) {
    qCurrent[i] = qNext[i] = ((N - i) * qIn + i * qOut) / N;
  }
  mQlc = mQln = (((topoScale * (initRunoff * 0.0926886)) * width) / reachLength) / 3600.0;
}
