// The group kernel in one AVX-512 register of 8 doubles.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "cell/group_step.h"
#include "mathx/pow_lanes.h"

#define KINFLOW_GROUP_TARGET __attribute__((target("avx512f")))

namespace {

constexpr int kHoursOfGroupDay = 24;

using Lanes = __m512d;
using Mask = __mmask8;
using Floats = __m256;

KINFLOW_GROUP_TARGET inline Lanes load(const double* x) { return _mm512_loadu_pd(x); }
KINFLOW_GROUP_TARGET inline void store(double* x, Lanes v) { _mm512_storeu_pd(x, v); }
KINFLOW_GROUP_TARGET inline Lanes broadcast(double v) { return _mm512_set1_pd(v); }
KINFLOW_GROUP_TARGET inline Lanes add(Lanes a, Lanes b) { return _mm512_add_pd(a, b); }
KINFLOW_GROUP_TARGET inline Lanes sub(Lanes a, Lanes b) { return _mm512_sub_pd(a, b); }
KINFLOW_GROUP_TARGET inline Lanes mul(Lanes a, Lanes b) { return _mm512_mul_pd(a, b); }
KINFLOW_GROUP_TARGET inline Lanes div(Lanes a, Lanes b) { return _mm512_div_pd(a, b); }
KINFLOW_GROUP_TARGET inline Mask lessThan(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ);
}
KINFLOW_GROUP_TARGET inline Mask equal(Lanes a, Lanes b) {
  return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ);
}
// Where the mask is set, `whenSet`; elsewhere `otherwise`.
KINFLOW_GROUP_TARGET inline Lanes select(Mask mask, Lanes otherwise, Lanes whenSet) {
  return _mm512_mask_blend_pd(mask, otherwise, whenSet);
}
inline bool anyOf(Mask mask) { return mask != 0; }
inline bool allOf(Mask mask) { return mask == 0xff; }
KINFLOW_GROUP_TARGET inline Floats toFloats(Lanes v) { return _mm512_cvtpd_ps(v); }
KINFLOW_GROUP_TARGET inline Floats broadcastFloats(float v) { return _mm256_set1_ps(v); }
KINFLOW_GROUP_TARGET inline Floats addFloats(Floats a, Floats b) { return _mm256_add_ps(a, b); }
KINFLOW_GROUP_TARGET inline Floats divFloats(Floats a, Floats b) { return _mm256_div_ps(a, b); }
KINFLOW_GROUP_TARGET inline void storeFloats(float* x, Floats v) { _mm256_storeu_ps(x, v); }

KINFLOW_GROUP_TARGET inline void powArray(const double* x, double* out, int n, double p) {
  mathx::powArrayAvx512(x, out, static_cast<std::size_t>(n), p);
}

#include "cell/group_step_body.h"

}  // namespace

KINFLOW_GROUP_TARGET void advanceGroupDayAvx512(int vectors, double* tile, const double* inflow,
                                                const double* lateral, const GroupReaches& reaches,
                                                const SchemeConstants& scheme, float* outflow,
                                                double* work) {
  if (vectors == 2) {
    groupDay<2>(tile, inflow, lateral, reaches, scheme, outflow, work);
  } else {
    groupDay<1>(tile, inflow, lateral, reaches, scheme, outflow, work);
  }
}
