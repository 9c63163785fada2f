// The pieces of one segment's nonlinear solve, shared by the single-reach
// step and the interleaved one so that both do the same arithmetic in the
// same order: a reach's bits never depend on the reaches beside it.
#pragma once
#include <cmath>

#include "cell/kinematic_wave.h"

// |f| <= kTolerance R: the segment's water balances to 1e-12 of the water it
// holds and receives in the step; most solves then need one power.
inline constexpr double kTolerance = 1e-12;
inline constexpr int kNewtonLimit = 40;  // then bisection: never needed in practice

// Storage (as a root) plus what enters the segment during the step.
inline double segmentRhs(double root, double inflowAbove, double lateralDepth, const ReachStep& reach) {
  return root + reach.alphaRoot * (reach.dtOverDx * inflowAbove + lateralDepth);
}

// A withdrawal larger than the segment's water empties it; the rest of the
// withdrawal, not made, in m3.
inline double dryRest(double rhs, const ReachStep& reach) { return -rhs / reach.alphaRoot * reach.dx; }

struct SegmentEquation {
  double k, rhs, m;

  // Halley's step from y, given y^(m-1) and f(y).
  double halley(double y, double yPowerM1, double f) const {
    const double d1 = k * m * yPowerM1 + 1.0;
    const double d2 = y > 0.0 ? k * m * (m - 1.0) * yPowerM1 / y : 0.0;
    const double newton = f / d1;
    const double denominator = 1.0 - 0.5 * newton * d2 / d1;
    // Far from the root the curvature term can mislead: Newton's step then.
    return denominator > 0.5 ? y - newton / denominator : y - newton;
  }

  // The first step, from the old level (guessPower = guess^m), kept in (0, R].
  double firstStep(double guess, double guessPower) const {
    const double guessPowerM1 = guess > 0.0 ? guessPower / guess : 0.0;
    const double y = halley(guess, guessPowerM1, k * guessPower + guess - rhs);
    return y > 0.0 && y <= rhs ? y : rhs;
  }

  // With y^(m-1) known: true and power = y^m when y solves the segment;
  // otherwise the next iterate.
  bool settled(double y, double yPowerM1, double& next, double& power) const {
    const double yPower = y * yPowerM1;
    const double f = k * yPower + y - rhs;
    power = yPower;
    if (std::fabs(f) <= kTolerance * rhs) return true;
    next = halley(y, yPowerM1, f);
    if (!(next > 0.0)) next = 0.5 * y;  // f(0) < 0: the root is below y
    if (next > rhs) next = rhs;
    return next == y;  // settled to the last bit above the tolerance
  }

  // The safeguard: bisection on (0, R], f(0) = -R < 0 <= f(R).
  double bisect(double& power) const {
    double lo = 0.0, hi = rhs;
    for (;;) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      const double f = k * std::pow(mid, m) + mid - rhs;
      if (f < 0.0) lo = mid; else hi = mid;
    }
    power = std::pow(hi, m);
    return hi;
  }
};
