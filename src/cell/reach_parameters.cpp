// Reach geometry, hydraulic parameters and the steady initial profile of a
// routed cell. Every expression keeps the model's order of operations: a
// regrouping changes results in the last bit, and that grows downstream.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "cell/reach.h"
#include "model/constants.h"

namespace kinflow {

ReachHydraulics reachHydraulics(int flowDir, int flowAcc, float cellWidth, float elevation,
                                const float* downstreamElevation, double nSlope, double nChannel,
                                int areaThreshold, int spaceSteps, int timeStep, int topoScale,
                                double widthExtent) {
  // Start-up and set-up reject other codes and step counts before any reach
  // is prepared.
  assert(flowDir >= 0 && flowDir <= 8);
  assert(spaceSteps >= 1);

  ReachHydraulics r;
  const double L0 = trueCellExtent(topoScale);
  const double width = cellWidth;
  switch (flowDir) {
    case 1:
    case 5:
      r.reachLength = L0;
      break;
    case 3:
    case 7:
      r.reachLength = width;
      break;
    default:  // diagonals and the outlet code 0
      r.reachLength = std::sqrt(L0 * L0 + width * width);
      break;
  }

  double tangent = 0.0010000000474974513;  // 0.001f widened: reach without a downstream cell
  if (downstreamElevation != nullptr) {
    const float drop = elevation - *downstreamElevation;
    tangent = std::max(1e-05, std::tan(static_cast<double>(drop) / r.reachLength));
  }
  r.sinSlope = std::sin(std::atan(tangent));

  if (flowAcc > areaThreshold) {
    const double areaKm2 = width * (flowAcc * widthExtent / 1000.0) / 1000.0;
    r.flowWidth = std::pow(areaKm2, kChannelWidthExponent) * kChannelWidthCoefficient;
    r.manningN = nChannel;
  } else {
    r.flowWidth = widthExtent * width / r.reachLength;
    r.manningN = nSlope;
  }

  r.dx = r.reachLength / spaceSteps;
  r.invWidth = 1.0 / r.flowWidth;
  r.alpha = std::pow(r.invWidth, kPowerM - 1.0) / r.manningN * std::sqrt(r.sinSlope);
  r.alphaRoot = std::pow(r.alpha, 1.0 / kPowerM);
  r.dtOverDx = static_cast<double>(timeStep) / r.dx;
  return r;
}

InitialDischarge::InitialDischarge(double initRunoff, int topoScale, float cellWidth, int flowAcc) {
  const double width = cellWidth;
  const double u = ((0.001 * initRunoff) / 3600.0) * kMetresPerTopoScale * topoScale;
  // flowAcc - 1 in double: the same value, and no overflow at INT_MIN.
  qIn = ((static_cast<double>(flowAcc) - 1.0) * u) * width;
  qOut = (u * flowAcc) * width;
}

void initialProfile(double* q, int N, double initRunoff, int topoScale, float cellWidth,
                    int flowAcc) {
  const InitialDischarge d(initRunoff, topoScale, cellWidth, flowAcc);
  for (int i = 0; i <= N; ++i) q[i] = d.at(i, N);
}

double initialLateralInflow(double initRunoff, int topoScale, float cellWidth, double reachLength) {
  const double width = cellWidth;
  return (((topoScale * (initRunoff * 0.0926886)) * width) / reachLength) / 3600.0;
}

}  // namespace kinflow
