// The node update of the theta-weighted scheme, written once over a lane
// type: the scalar reference (advanceReachHour), the interleaved reaches and
// the group kernels all expand it, so that every lane does the same
// operations in the same order. Included, inside the namespace of a set of
// lane operations (cell/lane_ops_scalar.h, cell/lane_ops_avx2.h,
// cell/lane_ops_avx512.h), by a file that has included cell/kinematic_wave.h
// and defined KINFLOW_LANE_TARGET; it includes nothing itself.
//
// Node j's new value from the old values of nodes j - 1 and j (q1, q2), the
// new value of node j - 1 (q3) and the powers Q1^p and E^p, where the
// estimate E of the new value is the old one or, when larger, nodeEstimate.
// Which powers are taken where is the caller's affair.

// What every node update of a run shares, in lanes.
struct NodeConstants {
  Lanes dt, theta, oneMinusTheta, m, half, one, zero;
};

KINFLOW_LANE_TARGET inline NodeConstants nodeConstants(const SchemeConstants& s) {
  return {broadcast(s.dt), broadcast(s.theta), broadcast(s.oneMinusTheta),
          broadcast(s.m),  broadcast(0.5),     broadcast(1.0),
          broadcast(0.0)};
}

// The lateral inflow's share of the node and the mean of the values beside it.
KINFLOW_LANE_TARGET inline Lanes nodeEstimate(const NodeConstants& c, Lanes qDx, Lanes q1,
                                              Lanes q3) {
  return add(qDx, mul(c.half, add(q1, q3)));
}

// qDx = q dx and qDt = q dt for the lateral inflow q (m2/s); a negative
// result is no flow.
KINFLOW_LANE_TARGET inline Lanes nodeValue(const NodeConstants& c, Lanes q1, Lanes q2, Lanes q3,
                                           Lanes q1Power, Lanes ePower, Lanes ql, Lanes qDt,
                                           Lanes dx, Lanes dtOverDx, Lanes alphaRoot) {
  const Lanes celerity = mul(mul(mul(add(q1Power, ePower), c.m), alphaRoot), c.half);
  const Lanes numerator =
      add(mul(sub(mul(add(mul(dtOverDx, q3), qDt), c.theta),
                  mul(mul(sub(div(sub(q2, q1), dx), ql), c.dt), c.oneMinusTheta)),
              celerity),
          q2);
  const Lanes denominator = add(div(mul(mul(celerity, c.dt), c.theta), dx), c.one);
  const Lanes value = div(numerator, denominator);
  return select(lessThan(value, c.zero), value, c.zero);
}
