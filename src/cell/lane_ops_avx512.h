// The operations the group kernels are written in, on a vector of 8 double
// lanes held in one AVX-512 register: IEEE add, subtract, multiply, divide
// and compare per lane (the bits of the scalar operation; never fused),
// selections on a per-lane mask, and the exact vector pow.
#pragma once
#include <immintrin.h>

#include <cstddef>

#include "mathx/pow_lanes.h"

#define KINFLOW_AVX512_TARGET __attribute__((target("avx512f")))

namespace kinflow {

namespace lane_ops_avx512 {

using Lanes = __m512d;
using Mask = __mmask8;
using Floats = __m256;

KINFLOW_AVX512_TARGET inline Lanes load(const double* x) { return _mm512_loadu_pd(x); }
KINFLOW_AVX512_TARGET inline void store(double* x, Lanes v) { _mm512_storeu_pd(x, v); }
KINFLOW_AVX512_TARGET inline Lanes broadcast(double v) { return _mm512_set1_pd(v); }
KINFLOW_AVX512_TARGET inline Lanes add(Lanes a, Lanes b) { return _mm512_add_pd(a, b); }
KINFLOW_AVX512_TARGET inline Lanes sub(Lanes a, Lanes b) { return _mm512_sub_pd(a, b); }
KINFLOW_AVX512_TARGET inline Lanes mul(Lanes a, Lanes b) { return _mm512_mul_pd(a, b); }
KINFLOW_AVX512_TARGET inline Lanes div(Lanes a, Lanes b) { return _mm512_div_pd(a, b); }
// -a and |a|: the sign bit flipped or cleared, as the scalar operators do.
KINFLOW_AVX512_TARGET inline Lanes negate(Lanes a) {
  return _mm512_castsi512_pd(_mm512_xor_si512(
      _mm512_castpd_si512(a), _mm512_set1_epi64(static_cast<long long>(1ULL << 63))));
}
KINFLOW_AVX512_TARGET inline Lanes magnitude(Lanes a) { return _mm512_abs_pd(a); }
KINFLOW_AVX512_TARGET inline Mask lessThan(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ);
}
KINFLOW_AVX512_TARGET inline Mask lessEqual(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ);
}
KINFLOW_AVX512_TARGET inline Mask greaterThan(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ);
}
KINFLOW_AVX512_TARGET inline Mask equal(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ);
}
inline Mask both(Mask a, Mask b) { return a & b; }
inline Mask either(Mask a, Mask b) { return a | b; }
// Set in a and not in b.
inline Mask without(Mask a, Mask b) { return a & static_cast<Mask>(~b); }
// Where the mask is set, `whenSet`; elsewhere `otherwise`.
KINFLOW_AVX512_TARGET inline Lanes select(Mask mask, Lanes otherwise, Lanes whenSet) {
  return _mm512_mask_blend_pd(mask, otherwise, whenSet);
}
// Bit i set where lane i's comparison holds.
inline unsigned bitsOf(Mask mask) { return mask; }
inline bool anyOf(Mask mask) { return mask != 0; }
inline bool allOf(Mask mask) { return mask == 0xff; }
KINFLOW_AVX512_TARGET inline Floats toFloats(Lanes v) { return _mm512_cvtpd_ps(v); }
KINFLOW_AVX512_TARGET inline Floats broadcastFloats(float v) { return _mm256_set1_ps(v); }
KINFLOW_AVX512_TARGET inline Floats addFloats(Floats a, Floats b) { return _mm256_add_ps(a, b); }
KINFLOW_AVX512_TARGET inline Floats divFloats(Floats a, Floats b) { return _mm256_div_ps(a, b); }
KINFLOW_AVX512_TARGET inline void storeFloats(float* x, Floats v) { _mm256_storeu_ps(x, v); }

// out[i] = std::pow(x[i], p) for i < n, by the exact vector pow.
KINFLOW_AVX512_TARGET inline void powArray(const double* x, double* out, int n, double p) {
  mathx::powArrayAvx512(x, out, static_cast<std::size_t>(n), p);
}

}  // namespace lane_ops_avx512

}  // namespace kinflow
