// The pieces of one segment's solve in the nonlinear scheme, written once
// over a lane type: the single-reach step, the interleaved reaches and the
// group kernels all expand it, so that a reach's bits never depend on the
// path nor on the reaches beside it. Included, inside the namespace of a set
// of lane operations (cell/lane_ops_scalar.h, cell/lane_ops_avx2.h,
// cell/lane_ops_avx512.h), by a file that has included cell/nonlinear_wave.h
// and defined KINFLOW_LANE_TARGET; it includes nothing itself.
//
// The equation in the root y = Q^(1/m): f(y) = k y^m + y - rhs = 0, with
// km = k m and kmm1 = k m (m - 1), the products its derivatives form first.

// Storage (as a root) plus what enters the segment during the step.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes segmentRhs(
    Lanes root, Lanes inflowAbove, Lanes lateralDepth, Lanes alphaRoot, Lanes dtOverDx) {
  return add(root, mul(alphaRoot, add(mul(dtOverDx, inflowAbove), lateralDepth)));
}

// A withdrawal larger than the segment's water (rhs <= 0) empties it; the
// rest of the withdrawal, not made, in m3.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes dryRest(Lanes rhs, Lanes alphaRoot,
                                                                        Lanes dx) {
  return mul(div(negate(rhs), alphaRoot), dx);
}

// f at y, given y^m.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes segmentResidual(Lanes k, Lanes rhs,
                                                                                Lanes y,
                                                                                Lanes yPower) {
  return sub(add(mul(k, yPower), y), rhs);
}

// Halley's step from y, given y^(m-1) and f(y).
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes halleyStep(Lanes y, Lanes yPowerM1,
                                                                           Lanes f, Lanes km,
                                                                           Lanes kmm1) {
  const Lanes zero = broadcast(0.0);
  const Lanes half = broadcast(0.5);
  const Lanes one = broadcast(1.0);
  const Lanes d1 = add(mul(km, yPowerM1), one);
  const Lanes d2 = select(greaterThan(y, zero), zero, div(mul(kmm1, yPowerM1), y));
  const Lanes newton = div(f, d1);
  const Lanes denominator = sub(one, div(mul(mul(half, newton), d2), d1));
  // Far from the root the curvature term can mislead: Newton's step then.
  return select(greaterThan(denominator, half), sub(y, newton), sub(y, div(newton, denominator)));
}

// The first iterate, from the old level (guessPower = guess^m, or 0 with a
// guess of 0), kept in (0, rhs]: it costs no power, since y^(m-1) = y^m / y.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes firstIterate(Lanes k, Lanes km,
                                                                             Lanes kmm1, Lanes rhs,
                                                                             Lanes guess,
                                                                             Lanes guessPower) {
  const Lanes zero = broadcast(0.0);
  const Lanes guessPowerM1 = select(greaterThan(guess, zero), zero, div(guessPower, guess));
  const Lanes y =
      halleyStep(guess, guessPowerM1, segmentResidual(k, rhs, guess, guessPower), km, kmm1);
  return select(both(greaterThan(y, zero), lessEqual(y, rhs)), rhs, y);
}

// |f| <= kTolerance rhs: the segment's water balances to 1e-12 of the water
// it holds and receives in the step.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Mask balanced(Lanes f, Lanes rhs) {
  return lessEqual(magnitude(f), mul(broadcast(kTolerance), rhs));
}

// The iterate after y, kept in (0, rhs]; where it equals y the solve has
// settled to the last bit above the tolerance.
KINFLOW_LANE_TARGET __attribute__((always_inline)) inline Lanes nextIterate(Lanes y, Lanes yPowerM1,
                                                                            Lanes f, Lanes km,
                                                                            Lanes kmm1, Lanes rhs) {
  Lanes next = halleyStep(y, yPowerM1, f, km, kmm1);
  next = select(greaterThan(next, broadcast(0.0)), mul(broadcast(0.5), y), next);  // below y
  return select(greaterThan(next, rhs), next, rhs);
}
