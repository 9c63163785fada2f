// The lane operations on one double, so that the scalar reference and the
// interleaved reaches run the node updates written once for every lane type
// (cell/kinematic_wave_node_body.h, cell/kinematic_wave_node_value.h,
// cell/nonlinear_segment_body.h; the functions expanded here in namespace
// lane_ops_scalar): plain IEEE operations, a bool for a mask.
#pragma once
#include <cmath>

#include "cell/kinematic_wave.h"
#include "cell/nonlinear_wave.h"

namespace kinflow {

namespace lane_ops_scalar {

using Lanes = double;
using Mask = bool;

inline Lanes broadcast(double v) { return v; }
inline Lanes add(Lanes a, Lanes b) { return a + b; }
inline Lanes sub(Lanes a, Lanes b) { return a - b; }
inline Lanes mul(Lanes a, Lanes b) { return a * b; }
inline Lanes div(Lanes a, Lanes b) { return a / b; }
inline Lanes negate(Lanes a) { return -a; }
inline Lanes magnitude(Lanes a) { return std::fabs(a); }
inline Mask lessThan(Lanes a, Lanes b) { return a < b; }
inline Mask lessEqual(Lanes a, Lanes b) { return a <= b; }
inline Mask greaterThan(Lanes a, Lanes b) { return a > b; }
inline Mask equal(Lanes a, Lanes b) { return a == b; }
inline Mask both(Mask a, Mask b) { return a && b; }
inline Mask either(Mask a, Mask b) { return a || b; }
// Where the mask is set, `whenSet`; elsewhere `otherwise`.
inline Lanes select(Mask mask, Lanes otherwise, Lanes whenSet) {
  return mask ? whenSet : otherwise;
}

#define KINFLOW_LANE_TARGET
#include "cell/kinematic_wave_node_body.h"
#include "cell/nonlinear_segment_body.h"
#undef KINFLOW_LANE_TARGET

}  // namespace lane_ops_scalar

}  // namespace kinflow
