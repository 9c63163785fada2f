// The record's reach parameters and its steady initial state.
#include <algorithm>
#include <cassert>
#include <cstddef>

#include "cell/reach.h"
#include "reference/Cell.h"

namespace kinflow {

void Cell::Set_parameter(double nSlope, double nChannel, int areaThreshold, int spaceStepsValue,
                         int timeStepValue, double weightValue, int subSteps, int topoScale) {
  // subSteps is used only by Calculate.
  assert(subSteps >= 1);
  (void)subSteps;
  // The downstream elevation goes in as a pointer, null when the cell has no downstream cell.
  const ReachHydraulics r =
      reachHydraulics(flowDir, flowAcc, cellWidth, elevation,
                      downstream != nullptr ? &downstream->elevation : nullptr, nSlope, nChannel,
                      areaThreshold, spaceStepsValue, timeStepValue, topoScale);
  reachLength = r.reachLength;
  sinSlope = r.sinSlope;
  flowWidth = r.flowWidth;
  manningN = r.manningN;
  spaceSteps = spaceStepsValue;
  timeStep = timeStepValue;
  weight = weightValue;
  dx = r.dx;
  // spaceSteps segments have spaceSteps + 1 nodes: 8 segments give 9 discharge values per profile.
  const std::size_t nodes = static_cast<std::size_t>(spaceSteps) + 1;  // no int overflow
  qCurrent.reset(new double[nodes]);
  qNext.reset(new double[nodes]);

  invWidth = r.invWidth;
  powerM = kPowerM;
  alpha = r.alpha;

  // For m = 5/3 this gives p = (2/3) / (5/3) = 0.4.
  celerityPower = (powerM - 1.0) / powerM;
  alphaRoot = r.alphaRoot;
  dtOverDx = r.dtOverDx;
  oneMinusWeight = 1.0 - weight;

  // The trailing () zero-fills the record, so an hour that has not been computed reads as 0.
  hourlyFlow.reset(new float[kMaxDays][kHoursPerDay]());
}

void Cell::initialize(double initRunoff, int topoScale) {
  // Set_parameter must come first: it allocates both profiles and sets reachLength and spaceSteps,
  // which this uses; both lateral inflows get the same value, so the first hour starts from a
  // steady state.
  initialProfile(qCurrent.get(), spaceSteps, initRunoff, topoScale, cellWidth, flowAcc);
  std::copy(qCurrent.get(), qCurrent.get() + spaceSteps + 1, qNext.get());
  mQlc = mQln = initialLateralInflow(initRunoff, topoScale, cellWidth, reachLength);
}

}  // namespace kinflow
