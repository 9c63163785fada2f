// The nonlinear implicit kinematic-wave scheme: each segment's continuity,
//   dx (A_j^new - A_j^old) = dt (Q_{j-1}^new - Q_j^new) + dt q dx,
// solved with the storage A = (Q / alpha)^(1/m) taken exactly at the new time
// level, node by node downstream, by Halley's method on a convex function
// (with bisection as the safeguard). The storage change of a reach then equals
// its inflow minus its outflow up to the rounding of the solve, which the
// theta-weighted scheme, linearised through a celerity, cannot give. The
// weight theta takes no part. Cost: a few powers per node update.
#pragma once
#include "cell/kinematic_wave.h"

namespace kinflow {

// |f| <= kTolerance R: the segment's water balances to 1e-12 of the water it
// holds and receives in the step; most solves then need one power.
inline constexpr double kTolerance = 1e-12;
inline constexpr int kIterationLimit = 40;  // then bisection: never needed in practice

// One forcing hour: subSteps steps of the nonlinear scheme on the profile
// q[0..N], in place; `lateral` (m2/s) and the inflow are held for the hour as
// in the theta-weighted step. `roots` holds Q_j^(1/m) for j = 1..N on entry
// (see nonlinearRoots) and on return. A withdrawal (negative lateral inflow)
// larger than the water a segment holds empties it: the part that found no
// water, in m3, is added to `dryWithdrawal`. Returns the hour's mean outflow,
// summed in single precision in sub-step order.
float advanceReachHourNonlinear(double* q, double* roots, double inflow, double lateral,
                                const ReachStep& reach, const SchemeConstants& scheme,
                                double& dryWithdrawal);

// roots[j] = q[j]^(1/m), j = 1..N: the storage of segment j is roots[j] / alphaRoot.
void nonlinearRoots(const double* q, double* roots, int spaceSteps, double m);

// The new-level root y of one segment: k y^m + y = rhs with k > 0, rhs > 0,
// starting from `guess` and its known `guessPower` = guess^m (or 0 with a
// guess of 0). Returns y and sets `power` = y^m as the solve used it. Exposed
// for the tests.
double solveSegment(double k, double rhs, double m, double guess, double guessPower, double& power);

// Up to kNonlinearLanes reaches through one forcing hour side by side, node
// by node, so that their solves overlap; each lane's bits are those of
// advanceReachHourNonlinear. q[i] is lane i's profile, roots[j * count + i]
// its root at node j, reach[i] its step; dryWithdrawal[i] grows as there.
inline constexpr int kNonlinearLanes = 8;
void advanceReachesHourNonlinear(double* const* q, double* roots, int count, const double* inflow,
                                 const double* lateral, const ReachStep* const* reach,
                                 const SchemeConstants& scheme, double* dryWithdrawal,
                                 float* outflow);

}  // namespace kinflow
