// The nonlinear implicit scheme in the root variable y = Q^(1/m) = alphaRoot A:
// multiplied by alphaRoot, a segment's continuity reads
//   k y^m + y = R,   k = alphaRoot dt / dx,
//   R = y_old + alphaRoot (dt / dx Q_{j-1}^new + dt q),
// whose left side f(y) + R is increasing and convex in y, so the root is
// unique and lies in (0, R]. Halley's method converges to it in one or two
// powers from the old level: the first step costs none, since y_old^m is the
// old discharge and f', f'' need only y^(m-1) = y^m / y.
#include "cell/nonlinear_wave.h"

#include <cmath>
#include <cstddef>

#include "cell/nonlinear_wave_steps.h"

namespace kinflow {

double solveSegment(double k, double rhs, double m, double guess, double guessPower,
                    double& power) {
  const SegmentEquation eq{k, rhs, m};
  double y = eq.firstStep(guess, guessPower);
  for (int iteration = 0;; ++iteration) {
    const double yPowerM1 = std::pow(y, eq.m - 1.0);
    double next;
    if (eq.settled(y, yPowerM1, next, power)) return y;
    if (iteration + 1 == kIterationLimit) return eq.bisect(power);
    y = next;
  }
}

void nonlinearRoots(const double* q, double* roots, int spaceSteps, double m) {
  const double exponent = 1.0 / m;  // as reachStorage takes it
  for (int j = 1; j <= spaceSteps; ++j) roots[j] = std::pow(q[j], exponent);
}

float advanceReachHourNonlinear(double* q, double* roots, double inflow, double lateral,
                                const ReachStep& reach, const SchemeConstants& s,
                                double& dryWithdrawal) {
  const int N = s.spaceSteps;
  const double k = reach.alphaRoot * reach.dtOverDx;
  const double lateralDepth = lateral * s.dt;  // m3 per metre of reach in one step
  float outletSum = 0.0f;                      // single precision, in sub-step order
  for (int step = 0; step < s.subSteps; ++step) {
    q[0] = inflow;
    for (int j = 1; j <= N; ++j) {
      // Storage (as a root) plus what enters the segment during the step.
      const double rhs = segmentRhs(roots[j], q[j - 1], lateralDepth, reach);
      if (rhs > 0.0) {
        double power;
        roots[j] = solveSegment(k, rhs, s.m, roots[j], q[j], power);
        q[j] = power;
      } else {
        dryWithdrawal += dryRest(rhs, reach);
        roots[j] = 0.0;
        q[j] = 0.0;
      }
    }
    outletSum += static_cast<float>(q[N]);
  }
  return outletSum / static_cast<float>(s.subSteps);
}

void advanceReachesHourNonlinear(double* const* q, double* roots, int count, const double* inflow,
                                 const double* lateral, const ReachStep* const* reach,
                                 const SchemeConstants& s, double* dryWithdrawal, float* outflow) {
  const int N = s.spaceSteps;
  const double m1 = s.m - 1.0;
  double k[kNonlinearLanes], lateralDepth[kNonlinearLanes];
  float outletSum[kNonlinearLanes];
  for (int i = 0; i < count; ++i) {
    k[i] = reach[i]->alphaRoot * reach[i]->dtOverDx;
    lateralDepth[i] = lateral[i] * s.dt;
    outletSum[i] = 0.0f;
  }
  SegmentEquation eq[kNonlinearLanes];
  double y[kNonlinearLanes], yPowerM1[kNonlinearLanes];
  int iterations[kNonlinearLanes];
  for (int step = 0; step < s.subSteps; ++step) {
    for (int i = 0; i < count; ++i) q[i][0] = inflow[i];
    for (int j = 1; j <= N; ++j) {
      double* const root = roots + static_cast<std::size_t>(j) * count;
      unsigned open = 0;  // lanes still solving
      for (int i = 0; i < count; ++i) {
        const double rhs = segmentRhs(root[i], q[i][j - 1], lateralDepth[i], *reach[i]);
        if (rhs > 0.0) {
          eq[i] = SegmentEquation{k[i], rhs, s.m};
          y[i] = eq[i].firstStep(root[i], q[i][j]);
          iterations[i] = 0;
          open |= 1u << i;
        } else {
          dryWithdrawal[i] += dryRest(rhs, *reach[i]);
          root[i] = 0.0;
          q[i][j] = 0.0;
        }
      }
      while (open != 0) {
        for (int i = 0; i < count; ++i) {
          if (open & (1u << i)) yPowerM1[i] = std::pow(y[i], m1);
        }
        for (int i = 0; i < count; ++i) {
          if (!(open & (1u << i))) continue;
          double next, power;
          if (eq[i].settled(y[i], yPowerM1[i], next, power)) {
          } else if (++iterations[i] == kIterationLimit) {
            y[i] = eq[i].bisect(power);
          } else {
            y[i] = next;
            continue;
          }
          root[i] = y[i];
          q[i][j] = power;
          open &= ~(1u << i);
        }
      }
    }
    for (int i = 0; i < count; ++i) outletSum[i] += static_cast<float>(q[i][N]);
  }
  for (int i = 0; i < count; ++i) outflow[i] = outletSum[i] / static_cast<float>(s.subSteps);
}

}  // namespace kinflow
