// One forcing hour of K reaches at once. The node chain of one reach is
// sequential, but different reaches are independent: stepping K of them
// node by node side by side lets their pow calls overlap. Each lane does
// exactly the arithmetic of advanceReachHour, in the same order, so each
// reach's bits are those of advancing it alone.
#pragma once
#include "cell/kinematic_wave.h"
#include "cell/lane_ops_scalar.h"
#include "cell/pow_lanes.h"

namespace kinflow {

// The profiles of K reaches side by side: tile[j * K + i] is node j of lane i.
template <int K>
struct LaneReaches {
  double dx[K];
  double dtOverDx[K];
  double alphaRoot[K];
};

template <int K>
void advanceReachesHour(double* tile, const double* inflow, const double* lateral,
                        const LaneReaches<K>& reach, const SchemeConstants& s, float* outflow) {
  using namespace lane_ops_scalar;  // the node update's operations
  constexpr unsigned kAll = (1u << K) - 1;
  const int N = s.spaceSteps;
  const NodeConstants c = nodeConstants(s);
  const double p = s.p;
  double qDx[K], qDt[K], inflowPower[K];
  for (int i = 0; i < K; ++i) {
    qDx[i] = lateral[i] * reach.dx[i];
    qDt[i] = lateral[i] * s.dt;
  }
  powLanes<K>(inflow, inflowPower, p, kAll, s.pow);

  float outletSum[K];
  for (int i = 0; i < K; ++i) outletSum[i] = 0.0f;
  double q1[K], q1Power[K], q3[K], q2[K], q2Power[K], estimate[K], eArgument[K], ePower[K];
  for (int step = 0; step < s.subSteps; ++step) {
    unsigned fresh = 0;  // lanes whose inlet node is not the inflow: their own power
    for (int i = 0; i < K; ++i) {
      q1[i] = tile[i];
      if (q1[i] == inflow[i]) {
        q1Power[i] = inflowPower[i];
      } else {
        fresh |= 1u << i;
      }
    }
    if (fresh != 0) powLanes<K>(q1, q1Power, p, fresh, s.pow);
    for (int i = 0; i < K; ++i) {
      tile[i] = inflow[i];
      q3[i] = inflow[i];
    }
    for (int j = 1; j <= N; ++j) {
      double* const node = tile + j * K;
      for (int i = 0; i < K; ++i) q2[i] = node[i];
      powLanes<K>(q2, q2Power, p, kAll, s.pow);
      unsigned rising = 0;  // lanes whose estimate exceeds the old value
      for (int i = 0; i < K; ++i) {
        estimate[i] = nodeEstimate(c, qDx[i], q1[i], q3[i]);
        if (q2[i] < estimate[i]) {
          rising |= 1u << i;
          eArgument[i] = estimate[i];
        } else {
          eArgument[i] = q2[i];
        }
      }
      if (rising != 0) powLanes<K>(eArgument, ePower, p, rising, s.pow);
      for (int i = 0; i < K; ++i) {
        const double ep = (rising & (1u << i)) ? ePower[i] : q2Power[i];
        const double &nodeQ1 = q1[i], &nodeQ2 = q2[i], &nodeQ3 = q3[i];
        const double &nodeQ1Power = q1Power[i], &nodeEPower = ep;
        const double &nodeQl = lateral[i], &nodeQDt = qDt[i];
        const double &nodeDx = reach.dx[i], &nodeDtOverDx = reach.dtOverDx[i],
                     &nodeAlphaRoot = reach.alphaRoot[i];
#include "cell/kinematic_wave_node_value.h"
        node[i] = nodeNew;
        q1[i] = q2[i];
        q1Power[i] = q2Power[i];
        q3[i] = nodeNew;
      }
    }
    for (int i = 0; i < K; ++i) outletSum[i] += static_cast<float>(tile[N * K + i]);
  }
  for (int i = 0; i < K; ++i) outflow[i] = outletSum[i] / static_cast<float>(s.subSteps);
}

}  // namespace kinflow
