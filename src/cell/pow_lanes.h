// The powers of one node step of K interleaved reaches: y[i] = x[i]^p for
// every lane i whose bit is set in `lanes`. The one place where the K pow
// calls of a node step are made.
//
// With a vector pow (LanePow::width > 1, chosen once at set-up, each lane the
// bits of std::pow) every lane is computed: callers leave a valid argument in
// each lane they do not need and either ignore its result or hold that same
// power there already. Groups the vector does not divide go lane by lane.
#pragma once
#include <cmath>

#include "mathx/pow_lanes.h"

namespace kinflow {

struct LanePow {
  mathx::PowKernel kernel = nullptr;  // `width` lanes of x^p with std::pow's bits
  int width = 1;                      // 1: std::pow lane by lane
};

// The vector pow the run uses for exponent p: the widest path the CPU runs and
// the start-up check accepts, unless KINFLOW_SCALAR_POW forces std::pow.
LanePow lanePowFor(double p);

template <int K>
inline void powLanes(const double* x, double* y, double p, unsigned lanes, const LanePow& vector) {
  if (vector.width > 1 && K % vector.width == 0) {
    for (int i = 0; i < K; i += vector.width) vector.kernel(x + i, y + i, p);
    return;
  }
  for (int i = 0; i < K; ++i) {
    if (lanes & (1u << i)) y[i] = std::pow(x[i], p);
  }
}

}  // namespace kinflow
