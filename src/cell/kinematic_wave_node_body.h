// The node update of the theta-weighted scheme, written once over a lane
// type: the scalar reference (advanceReachHour), the interleaved reaches and
// the group kernels all expand it, so that every lane does the same
// operations in the same order. Included, inside the namespace of a set of
// lane operations (cell/lane_ops_scalar.h, cell/lane_ops_avx2.h,
// cell/lane_ops_avx512.h), by a file that has included cell/kinematic_wave.h
// and defined KINFLOW_LANE_TARGET; it includes nothing itself.
//
// The estimate E of node j's new value is its old one or, when larger,
// nodeEstimate; the new value itself is cell/kinematic_wave_node_value.h.
// Which powers are taken where is the caller's affair.

// What every node update of a run shares, in lanes.
struct NodeConstants {
  Lanes dt, theta, oneMinusTheta, m, half, one, zero;
};

KINFLOW_LANE_TARGET __attribute__((always_inline)) inline NodeConstants nodeConstants(
    const SchemeConstants& s) {
  return {broadcast(s.dt), broadcast(s.theta), broadcast(s.oneMinusTheta),
          broadcast(s.m),  broadcast(0.5),     broadcast(1.0),
          broadcast(0.0)};
}

// The lateral inflow's share of the node and the mean of the values beside it.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes nodeEstimate(const NodeConstants& c,
                                                                             Lanes qDx, Lanes q1,
                                                                             Lanes q3) {
  return add(qDx, mul(c.half, add(q1, q3)));
}
