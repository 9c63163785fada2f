// The body of the nonlinear group kernels, included once per instruction set
// by a file that defines KINFLOW_GROUP_TARGET and, before it, the lane
// operations (cell/lane_ops_avx2.h, cell/lane_ops_avx512.h) and
// kHoursOfGroupDay. Operation by operation the order of SegmentEquation
// (cell/nonlinear_wave_steps.h) and advanceReachHourNonlinear.
//
// G vectors of 8 reaches go side by side through each node: a vector's
// solve waits on its pow and chains of divisions, which the other vector's
// fill. Both vectors count the same passes at a node, since all their lanes
// start it together; a vector whose lanes have all settled sits the rest
// out.

// Halley's step from y, as SegmentEquation::halley with km = k m and
// kmm1 = k m (m - 1), the products it forms first.
KINFLOW_GROUP_TARGET inline Lanes halleyLanes(Lanes y, Lanes yPowerM1, Lanes f, Lanes km,
                                              Lanes kmm1) {
  const Lanes zero = broadcast(0.0);
  const Lanes half = broadcast(0.5);
  const Lanes one = broadcast(1.0);
  const Lanes d1 = add(mul(km, yPowerM1), one);
  const Lanes d2 = select(greaterThan(y, zero), zero, div(mul(kmm1, yPowerM1), y));
  const Lanes newton = div(f, d1);
  const Lanes denominator = sub(one, div(mul(mul(half, newton), d2), d1));
  return select(greaterThan(denominator, half), sub(y, newton), sub(y, div(newton, denominator)));
}

// The safeguard in the lanes of `lanes`, one by one as the scalar path takes
// it: root and power of each into `root` and `power`.
KINFLOW_GROUP_TARGET __attribute__((noinline)) void bisectLanes(unsigned lanes, Lanes k, Lanes rhs,
                                                                double m, Lanes& root,
                                                                Lanes& power) {
  double kOf[kVectorLanes], rhsOf[kVectorLanes], rootOf[kVectorLanes], powerOf[kVectorLanes];
  store(kOf, k);
  store(rhsOf, rhs);
  store(rootOf, root);
  store(powerOf, power);
  for (int i = 0; i < kVectorLanes; ++i) {
    if (lanes & (1u << i)) rootOf[i] = SegmentEquation{kOf[i], rhsOf[i], m}.bisect(powerOf[i]);
  }
  root = load(rootOf);
  power = load(powerOf);
}

template <int G>
KINFLOW_GROUP_TARGET void nonlinearDay(double* tile, double* roots, const double* inflowDay,
                                       const double* lateralDay, const GroupReaches& reaches,
                                       const SchemeConstants& s, float* outflowDay, double* dry,
                                       double* work) {
  constexpr int V = kVectorLanes;
  constexpr int W = kGroupLanes;  // the stride of every lane-minor array
  const int N = s.spaceSteps;
  const double m1 = s.m - 1.0;
  const Lanes zero = broadcast(0.0);
  const Lanes half = broadcast(0.5);
  const Lanes dt = broadcast(s.dt);
  const Lanes tolerance = broadcast(kTolerance);
  // The pow argument of a lane not solving: on the pow's common path.
  const Lanes still = broadcast(kIdleLaneFlow);
  const Floats subSteps = broadcastFloats(static_cast<float>(s.subSteps));
  Lanes dx[G], dtOverDx[G], alphaRoot[G], k[G], km[G], kmm1[G], dryRest[G];
  for (int g = 0; g < G; ++g) {
    dx[g] = load(reaches.dx + g * V);
    dtOverDx[g] = load(reaches.dtOverDx + g * V);
    alphaRoot[g] = load(reaches.alphaRoot + g * V);
    k[g] = mul(alphaRoot[g], dtOverDx[g]);
    km[g] = mul(k[g], broadcast(s.m));
    kmm1[g] = mul(km[g], broadcast(m1));
    dryRest[g] = load(dry + g * V);
  }
  double* const arguments = work;   // W
  double* const powers = work + W;  // W

  for (int h = 0; h < kHoursOfGroupDay; ++h) {
    Lanes inflow[G], lateralDepth[G];
    Floats outletSum[G];
    for (int g = 0; g < G; ++g) {
      inflow[g] = load(inflowDay + h * W + g * V);
      lateralDepth[g] = mul(load(lateralDay + h * W + g * V), dt);
      outletSum[g] = broadcastFloats(0.0f);
    }
    for (int step = 0; step < s.subSteps; ++step) {
      Lanes above[G];  // the new discharge of the node above
      for (int g = 0; g < G; ++g) {
        store(tile + g * V, inflow[g]);
        above[g] = inflow[g];
      }
      for (int j = 1; j <= N; ++j) {
        double* const node = tile + j * W;
        double* const root = roots + j * W;
        Lanes rhs[G], y[G], newRoot[G], newQ[G];
        Mask open[G];  // lanes still solving
        unsigned openBits[G];
        for (int g = 0; g < G; ++g) {
          const Lanes oldRoot = load(root + g * V);
          const Lanes oldQ = load(node + g * V);
          rhs[g] =
              add(oldRoot, mul(alphaRoot[g], add(mul(dtOverDx[g], above[g]), lateralDepth[g])));
          open[g] = greaterThan(rhs[g], zero);
          openBits[g] = bitsOf(open[g]);
          if (!allOf(open[g])) {
            const Lanes rest = mul(div(negate(rhs[g]), alphaRoot[g]), dx[g]);
            dryRest[g] = select(open[g], add(dryRest[g], rest), dryRest[g]);
          }
          // The first step, from the old level.
          const Lanes guessPowerM1 = select(greaterThan(oldRoot, zero), zero, div(oldQ, oldRoot));
          const Lanes first = halleyLanes(
              oldRoot, guessPowerM1, sub(add(mul(k[g], oldQ), oldRoot), rhs[g]), km[g], kmm1[g]);
          y[g] = select(both(greaterThan(first, zero), lessEqual(first, rhs[g])), rhs[g], first);
          newRoot[g] = zero;  // a dry segment's
          newQ[g] = zero;
        }
        for (int pass = 1;; ++pass) {
          bool any = false;
          for (int g = 0; g < G; ++g) {
            if (openBits[g] == 0) continue;
            any = true;
            store(arguments + g * V, select(open[g], still, y[g]));
            powArray(arguments + g * V, powers + g * V, V, m1);
          }
          if (!any) break;
          for (int g = 0; g < G; ++g) {
            if (openBits[g] == 0) continue;
            const Lanes yPowerM1 = load(powers + g * V);
            const Lanes yPower = mul(y[g], yPowerM1);
            const Lanes f = sub(add(mul(k[g], yPower), y[g]), rhs[g]);
            Lanes next = halleyLanes(y[g], yPowerM1, f, km[g], kmm1[g]);
            next = select(greaterThan(next, zero), mul(half, y[g]), next);
            next = select(greaterThan(next, rhs[g]), next, rhs[g]);
            const Mask settled =
                both(open[g],
                     either(lessEqual(magnitude(f), mul(tolerance, rhs[g])), equal(next, y[g])));
            newRoot[g] = select(settled, newRoot[g], y[g]);
            newQ[g] = select(settled, newQ[g], yPower);
            open[g] = without(open[g], settled);
            openBits[g] = bitsOf(open[g]);
            y[g] = select(open[g], y[g], next);
            if (pass == kNewtonLimit && openBits[g] != 0) {
              bisectLanes(openBits[g], k[g], rhs[g], s.m, newRoot[g], newQ[g]);
              openBits[g] = 0;
            }
          }
        }
        for (int g = 0; g < G; ++g) {
          store(root + g * V, newRoot[g]);
          store(node + g * V, newQ[g]);
          above[g] = newQ[g];
        }
      }
      for (int g = 0; g < G; ++g) {
        outletSum[g] = addFloats(outletSum[g], toFloats(load(tile + N * W + g * V)));
      }
    }
    for (int g = 0; g < G; ++g) {
      storeFloats(outflowDay + h * W + g * V, divFloats(outletSum[g], subSteps));
    }
  }
  for (int g = 0; g < G; ++g) store(dry + g * V, dryRest[g]);
}
