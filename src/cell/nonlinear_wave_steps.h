// One segment's nonlinear solve for a single lane, from the pieces written
// once for every lane type (cell/nonlinear_segment_body.h): the single-reach
// step and the interleaved one do the same arithmetic in the same order.
#pragma once
#include <cmath>

#include "cell/kinematic_wave.h"
#include "cell/lane_ops_scalar.h"
#include "cell/nonlinear_wave.h"

namespace kinflow {

// Storage (as a root) plus what enters the segment during the step.
inline double segmentRhs(double root, double inflowAbove, double lateralDepth,
                         const ReachStep& reach) {
  return lane_ops_scalar::segmentRhs(root, inflowAbove, lateralDepth, reach.alphaRoot,
                                     reach.dtOverDx);
}

// A withdrawal larger than the segment's water empties it; the rest of the
// withdrawal, not made, in m3.
inline double dryRest(double rhs, const ReachStep& reach) {
  return lane_ops_scalar::dryRest(rhs, reach.alphaRoot, reach.dx);
}

struct SegmentEquation {
  double k, rhs, m;

  // The first step, from the old level (guessPower = guess^m), kept in (0, R].
  double firstStep(double guess, double guessPower) const {
    return lane_ops_scalar::firstIterate(k, k * m, k * m * (m - 1.0), rhs, guess, guessPower);
  }

  // With y^(m-1) known: true and power = y^m when y solves the segment;
  // otherwise the next iterate.
  bool settled(double y, double yPowerM1, double& next, double& power) const {
    const double yPower = y * yPowerM1;
    const double f = lane_ops_scalar::segmentResidual(k, rhs, y, yPower);
    power = yPower;
    if (lane_ops_scalar::balanced(f, rhs)) return true;
    next = lane_ops_scalar::nextIterate(y, yPowerM1, f, k * m, k * m * (m - 1.0), rhs);
    return next == y;
  }

  // The safeguard: bisection on (0, R], f(0) = -R < 0 <= f(R).
  double bisect(double& power) const {
    double lo = 0.0, hi = rhs;
    for (;;) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      const double f = lane_ops_scalar::segmentResidual(k, rhs, mid, std::pow(mid, m));
      if (f < 0.0)
        lo = mid;
      else
        hi = mid;
    }
    power = std::pow(hi, m);
    return hi;
  }
};

}  // namespace kinflow
