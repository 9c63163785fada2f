// One forcing hour of a reach: lateral inflow from the forcing cell, then
// subSteps steps of the theta-weighted implicit kinematic-wave scheme, solved
// node by node downstream without iteration.
#include "cell/kinematic_wave.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "base/console.h"
#include "cell/lane_ops_scalar.h"
#include "model/constants.h"

namespace kinflow {

SchemeConstants schemeConstants(int spaceSteps, int subSteps, int timeStep, double weight) {
  SchemeConstants s;
  s.spaceSteps = spaceSteps;
  s.subSteps = subSteps;
  s.dt = static_cast<double>(timeStep);
  s.theta = weight;
  s.oneMinusTheta = 1.0 - weight;
  s.m = kPowerM;
  s.p = (s.m - 1.0) / s.m;
  s.pow = lanePowFor(s.p);
  s.slopePow = lanePowFor(s.m - 1.0);
  return s;
}

void reportNegativeInflow(double mQlc, double mQln) {
  std::ostringstream line;
  line << "mQlc: " << mQlc << "  mQln: " << mQln;
  sayWarning(line.str());
}

float advanceReachHour(double* q, double inflow, double lateral, const ReachStep& reach,
                       const SchemeConstants& s) {
  using namespace lane_ops_scalar;  // the node update's operations
  const int N = s.spaceSteps;
  const NodeConstants c = nodeConstants(s);
  const double ql = lateral;
  const double p = s.p;
  const double qDx = ql * reach.dx;
  const double qDt = ql * s.dt;
  const double inflowPower = std::pow(inflow, p);

  float outletSum = 0.0f;  // single precision, in sub-step order
  for (int step = 0; step < s.subSteps; ++step) {
    // In place: node j reads its old value before writing the new one, and
    // the old value of the node above travels in q1.
    double q1 = q[0];
    double q1Power = q1 == inflow ? inflowPower : std::pow(q1, p);
    q[0] = inflow;
    double q3 = inflow;
    for (int j = 1; j <= N; ++j) {
      const double q2 = q[j];
      // The old value's power does not wait for the node above: it serves as
      // this node's estimate when E = Q2 and as the next node's Q1 power.
      const double q2Power = std::pow(q2, p);
      const double estimate = nodeEstimate(c, qDx, q1, q3);
      const double ePower = q2 < estimate ? std::pow(estimate, p) : q2Power;
      const double &nodeQ1 = q1, &nodeQ2 = q2, &nodeQ3 = q3;
      const double &nodeQ1Power = q1Power, &nodeEPower = ePower;
      const double &nodeQl = ql, &nodeQDt = qDt;
      const double &nodeDx = reach.dx, &nodeDtOverDx = reach.dtOverDx,
                   &nodeAlphaRoot = reach.alphaRoot;
#include "cell/kinematic_wave_node_value.h"
      q[j] = nodeNew;
      q1 = q2;
      q1Power = q2Power;
      q3 = nodeNew;
    }
    outletSum += static_cast<float>(q[N]);
  }
  return outletSum / static_cast<float>(s.subSteps);
}

}  // namespace kinflow
