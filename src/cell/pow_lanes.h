// The powers of one node step of K interleaved reaches: y[i] = x[i]^p for
// every lane i whose bit is set in `lanes`. The one place where the K pow
// calls of a node step are made: a vector pow with std::pow's bits goes here
// and may compute every lane, since callers leave a valid argument in each
// lane they do not need and either ignore its result or hold that same
// power there already.
#pragma once
#include <cmath>

template <int K>
inline void powLanes(const double* x, double* y, double p, unsigned lanes) {
  for (int i = 0; i < K; ++i) {
    if (lanes & (1u << i)) y[i] = std::pow(x[i], p);
  }
}
