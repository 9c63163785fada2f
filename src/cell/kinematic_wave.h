// The hourly kinematic-wave step as free functions of plain values, shared
// by the cell record, the compact store's single-reach path and the
// interleaved path (which must match it bit for bit).
#pragma once
#include "cell/pow_lanes.h"
#include "model/constants.h"

namespace kinflow {

// What every reach of a run shares.
struct SchemeConstants {
  int spaceSteps;  // N: nodes 0..N
  int subSteps;
  double dt;             // timeStep, seconds
  double theta;          // weight
  double oneMinusTheta;  // 1 - theta
  double m;              // Q = alpha * A^m
  double p;              // (m - 1) / m
  LanePow pow;           // the interleaved reaches' powers; the single-reach path keeps std::pow
  LanePow slopePow;      // the nonlinear scheme's y^(m - 1) in a group's lanes (none: std::pow)
};
SchemeConstants schemeConstants(int spaceSteps, int subSteps, int timeStep, double weight);

// What one reach's node updates need, fixed at set-up.
struct ReachStep {
  double dx;         // segment length, metres
  double dtOverDx;   // timeStep / dx
  double alphaRoot;  // alpha^(1/m)
};

// A runoff rate (mm/hr) over the cell's north-south extent and width, spread
// over the reach, per second: m2/s.
inline double lateralInflow(float rate, int topoScale, double width, double reachLength) {
  return static_cast<double>(rate) * 0.001 * kMetresPerTopoScale * topoScale * width / reachLength /
         3600.0;
}

// The line printed for an hour whose lateral inflow is negative.
void reportNegativeInflow(double mQlc, double mQln);

// One forcing hour: subSteps steps of the theta-weighted implicit scheme on
// the profile q[0..N], solved node by node downstream, in place. `lateral` is
// the inflow at the end of the hour (m2/s). Returns the hour's mean outflow,
// summed in single precision in sub-step order.
float advanceReachHour(double* q, double inflow, double lateral, const ReachStep& reach,
                       const SchemeConstants& scheme);

}  // namespace kinflow
