// One forcing hour of a reach: lateral inflow from the forcing cell, then
// subSteps steps of the theta-weighted implicit kinematic-wave scheme, solved
// node by node downstream without iteration.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "cell/Cell.h"
#include "forcing/ROF.h"
#include "base/console.h"

void Cell::getLateralRunoff(int day, int hour, int topoScale) {
  const float* const today = forcing->value[day];
  const float current = today[hour - 1];
  const float previous = hour == 1 ? forcing->value[day - 1][23] : today[hour - 2];
  const double width = cellWidth;
  // mm/hr over the cell's north-south extent and width, spread over the reach, per second.
  mQlc = static_cast<double>(previous) * 0.001 * 92.6886 * topoScale * width / reachLength / 3600.0;
  mQln = static_cast<double>(current) * 0.001 * 92.6886 * topoScale * width / reachLength / 3600.0;
  if (mQlc < 0.0 || mQln < 0.0) {
    std::ostringstream line;
    line << "mQlc: " << mQlc << "  mQln: " << mQln;
    sayWarning(line.str());
  }
}

void Cell::Calculate(int day, int hour, int subSteps) {
  const int N = spaceSteps;
  double* const current = qCurrent.get();
  double* const next = qNext.get();

  // Upstream cells belong to earlier levels: their hour is final.
  double inflow = 0.0;
  for (int k = 0; k < upstreamCount; ++k) {
    inflow += static_cast<double>(upstream[k]->hourlyFlow[day - 1][hour - 1]);
  }

  const double q = mQln;
  const double dt = static_cast<double>(timeStep);
  const double theta = weight;
  const double m = powerM;
  const double p = celerityPower;
  const double qDx = q * dx;
  const double qDt = q * dt;
  const double inflowPower = std::pow(inflow, p);

  float outletSum = 0.0f;  // single precision, in sub-step order
  for (int s = 0; s < subSteps; ++s) {
    next[0] = inflow;
    double q1 = current[0];
    double q1Power = q1 == inflow ? inflowPower : std::pow(q1, p);
    double q3 = inflow;
    for (int j = 1; j <= N; ++j) {
      const double q2 = current[j];
      // The old value's power does not wait for the node above: it serves as
      // this node's estimate when E = Q2 and as the next node's Q1 power.
      const double q2Power = std::pow(q2, p);
      const double estimate = qDx + 0.5 * (q1 + q3);
      const double ePower = q2 < estimate ? std::pow(estimate, p) : q2Power;
      const double celerity = (((q1Power + ePower) * m) * alphaRoot) * 0.5;
      const double numerator =
          ((dtOverDx * q3 + qDt) * theta - (((q2 - q1) / dx - q) * dt) * oneMinusWeight) *
              celerity +
          q2;
      const double denominator = ((celerity * dt) * theta) / dx + 1.0;
      double value = numerator / denominator;
      if (value < 0.0) value = 0.0;
      next[j] = value;
      q1 = q2;
      q1Power = q2Power;
      q3 = value;
    }
    outletSum += static_cast<float>(next[N]);
    std::copy(next, next + N + 1, current);
  }
  hourlyFlow[day - 1][hour - 1] = outletSum / static_cast<float>(subSteps);
}
