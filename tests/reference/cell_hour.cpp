// One forcing hour of the record: lateral inflow from its forcing cell, then
// the theta-weighted step of cell/kinematic_wave on its profile.
#include <algorithm>

#include "cell/kinematic_wave.h"
#include "forcing/ROF.h"
#include "reference/Cell.h"

namespace kinflow {

void Cell::getLateralRunoff(int day, int hour, int topoScale) {
  const float* const today = forcing->value[day];
  const float current = today[hour - 1];
  const float previous = hour == 1 ? forcing->value[day - 1][23] : today[hour - 2];
  const double width = cellWidth;
  mQlc = lateralInflow(previous, topoScale, width, reachLength);
  mQln = lateralInflow(current, topoScale, width, reachLength);
  if (mQlc < 0.0 || mQln < 0.0) reportNegativeInflow(mQlc, mQln);
}

void Cell::Calculate(int day, int hour, int subSteps) {
  // Upstream cells belong to earlier levels: their hour is final.
  double inflow = 0.0;
  for (int k = 0; k < upstreamCount; ++k) {
    inflow += static_cast<double>(upstream[k]->hourlyFlow[day - 1][hour - 1]);
  }
  SchemeConstants scheme;
  scheme.spaceSteps = spaceSteps;
  scheme.subSteps = subSteps;
  scheme.dt = static_cast<double>(timeStep);
  scheme.theta = weight;
  scheme.oneMinusTheta = oneMinusWeight;
  scheme.m = powerM;
  scheme.p = celerityPower;
  const ReachStep reach{dx, dtOverDx, alphaRoot};
  hourlyFlow[day - 1][hour - 1] = advanceReachHour(qCurrent.get(), inflow, mQln, reach, scheme);
  std::copy(qCurrent.get(), qCurrent.get() + spaceSteps + 1, qNext.get());
}

}  // namespace kinflow
