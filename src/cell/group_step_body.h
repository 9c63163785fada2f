// The body of the group kernels, included once per instruction set, inside
// the namespace of its lane operations (cell/lane_ops_avx2.h,
// cell/lane_ops_avx512.h), by a file that defines KINFLOW_LANE_TARGET and
// kHoursOfGroupDay. The node update is the one written for every lane type.
//
// G vectors of 8 reaches go side by side: each node step of one vector waits
// on its pow and two divisions, so a second independent vector fills the
// wait. Powers that do not wait on the node above are taken in batches: the
// day's inflows at once, and each sub-step's old node values at once. The
// last node's old value serves no node below it, so its power is needed only
// where it is the estimate's: one pow there gives each lane the one power it
// uses, the estimate's or the old value's.

#include "cell/kinematic_wave_node_body.h"

template <int G>
KINFLOW_LANE_TARGET void groupDay(double* tile, const double* inflowDay, const double* lateralDay,
                                  const GroupReaches& reaches, const SchemeConstants& s,
                                  float* outflowDay, double* work) {
  constexpr int V = kVectorLanes;
  constexpr int W = kGroupLanes;  // the stride of every lane-minor array
  const int N = s.spaceSteps;
  const double p = s.p;
  const NodeConstants c = nodeConstants(s);
  // The argument of a lane whose power is not needed: on the pow's common path.
  const Lanes idle = broadcast(kIdleLaneFlow);
  const Floats subSteps = broadcastFloats(static_cast<float>(s.subSteps));
  Lanes dx[G], dtOverDx[G], alphaRoot[G];
  for (int g = 0; g < G; ++g) {
    dx[g] = load(reaches.dx + g * V);
    dtOverDx[g] = load(reaches.dtOverDx + g * V);
    alphaRoot[g] = load(reaches.alphaRoot + g * V);
  }

  double* const inflowPowers = work;                              // 24 x W
  double* const oldPowers = work + kHoursOfGroupDay * W;          // nodes 1..N - 1 x W
  double* const arguments = oldPowers + (N > 1 ? N - 1 : 0) * W;  // W
  double* const powers = arguments + W;                           // W
  for (int h = 0; h < kHoursOfGroupDay; ++h)
    powArray(inflowDay + h * W, inflowPowers + h * W, G * V, p);
  for (int h = 0; h < kHoursOfGroupDay; ++h) {
    Lanes inflow[G], ql[G], qDx[G], qDt[G], inflowPower[G];
    Floats outletSum[G];
    for (int g = 0; g < G; ++g) {
      inflow[g] = load(inflowDay + h * W + g * V);
      ql[g] = load(lateralDay + h * W + g * V);
      qDx[g] = mul(ql[g], dx[g]);
      qDt[g] = mul(ql[g], c.dt);
      inflowPower[g] = load(inflowPowers + h * W + g * V);
      outletSum[g] = broadcastFloats(0.0f);
    }
    for (int step = 0; step < s.subSteps; ++step) {
      Lanes q1[G], q1Power[G], q3[G];
      Mask same[G];
      bool fresh = false;
      for (int g = 0; g < G; ++g) {
        q1[g] = load(tile + g * V);
        same[g] = equal(q1[g], inflow[g]);
        fresh = fresh || !allOf(same[g]);
        store(arguments + g * V, select(same[g], q1[g], idle));
      }
      if (fresh) powArray(arguments, powers, G * V, p);
      for (int g = 0; g < G; ++g) {
        q1Power[g] = fresh ? select(same[g], load(powers + g * V), inflowPower[g]) : inflowPower[g];
      }
      if (G * V == W) {  // the old nodes' rows lie end to end: one call for all
        if (N > 1) powArray(tile + W, oldPowers, (N - 1) * W, p);
      } else {
        for (int j = 1; j < N; ++j) powArray(tile + j * W, oldPowers + (j - 1) * W, G * V, p);
      }
      for (int g = 0; g < G; ++g) {
        store(tile + g * V, inflow[g]);
        q3[g] = inflow[g];
      }
      for (int j = 1; j <= N; ++j) {
        double* const node = tile + j * W;
        Lanes q2[G], estimate[G], q2Power[G], ePower[G];
        Mask rising[G];
        bool anyRising = false;
        for (int g = 0; g < G; ++g) {
          q2[g] = load(node + g * V);
          estimate[g] = nodeEstimate(c, qDx[g], q1[g], q3[g]);
          rising[g] = lessThan(q2[g], estimate[g]);
          anyRising = anyRising || anyOf(rising[g]);
        }
        if (j < N) {
          for (int g = 0; g < G; ++g) {
            q2Power[g] = load(oldPowers + (j - 1) * W + g * V);
            store(arguments + g * V, select(rising[g], idle, estimate[g]));
          }
          if (anyRising) powArray(arguments, powers, G * V, p);
          for (int g = 0; g < G; ++g) {
            ePower[g] =
                anyRising ? select(rising[g], q2Power[g], load(powers + g * V)) : q2Power[g];
          }
        } else {
          for (int g = 0; g < G; ++g)
            store(arguments + g * V, select(rising[g], q2[g], estimate[g]));
          powArray(arguments, powers, G * V, p);
          for (int g = 0; g < G; ++g) {
            ePower[g] = load(powers + g * V);
            q2Power[g] = ePower[g];  // not read again
          }
        }
        for (int g = 0; g < G; ++g) {
          const Lanes &nodeQ1 = q1[g], &nodeQ2 = q2[g], &nodeQ3 = q3[g];
          const Lanes &nodeQ1Power = q1Power[g], &nodeEPower = ePower[g];
          const Lanes &nodeQl = ql[g], &nodeQDt = qDt[g];
          const Lanes &nodeDx = dx[g], &nodeDtOverDx = dtOverDx[g], &nodeAlphaRoot = alphaRoot[g];
#include "cell/kinematic_wave_node_value.h"
          store(node + g * V, nodeNew);
          q1[g] = q2[g];
          q1Power[g] = q2Power[g];
          q3[g] = nodeNew;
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
}

// A group's day in one vector of 8 lanes or two.
KINFLOW_LANE_TARGET void groupDayOfVectors(int vectors, double* tile, const double* inflow,
                                           const double* lateral, const GroupReaches& reaches,
                                           const SchemeConstants& scheme, float* outflow,
                                           double* work) {
  if (vectors == 2) {
    groupDay<2>(tile, inflow, lateral, reaches, scheme, outflow, work);
  } else {
    groupDay<1>(tile, inflow, lateral, reaches, scheme, outflow, work);
  }
}
