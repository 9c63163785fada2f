// The group kernel in two AVX2 registers of 4 doubles each.
#include <immintrin.h>

#include "cell/group_step.h"
#include "mathx/pow_lanes.h"

#define KINFLOW_GROUP_TARGET __attribute__((target("avx2")))

namespace {

constexpr int kHoursOfGroupDay = 24;

struct Lanes {
  __m256d lo, hi;
};
struct Mask {
  __m256d lo, hi;  // all ones where the comparison holds
};
struct Floats {
  __m128 lo, hi;
};

KINFLOW_GROUP_TARGET inline Lanes load(const double* x) {
  return {_mm256_loadu_pd(x), _mm256_loadu_pd(x + 4)};
}
KINFLOW_GROUP_TARGET inline void store(double* x, Lanes v) {
  _mm256_storeu_pd(x, v.lo);
  _mm256_storeu_pd(x + 4, v.hi);
}
KINFLOW_GROUP_TARGET inline Lanes broadcast(double v) {
  return {_mm256_set1_pd(v), _mm256_set1_pd(v)};
}
KINFLOW_GROUP_TARGET inline Lanes add(Lanes a, Lanes b) {
  return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline Lanes sub(Lanes a, Lanes b) {
  return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline Lanes mul(Lanes a, Lanes b) {
  return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline Lanes div(Lanes a, Lanes b) {
  return {_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline Mask lessThan(Lanes a, Lanes b) {
  return {_mm256_cmp_pd(a.lo, b.lo, _CMP_LT_OQ), _mm256_cmp_pd(a.hi, b.hi, _CMP_LT_OQ)};
}
KINFLOW_GROUP_TARGET inline Mask equal(Lanes a, Lanes b) {
  return {_mm256_cmp_pd(a.lo, b.lo, _CMP_EQ_OQ), _mm256_cmp_pd(a.hi, b.hi, _CMP_EQ_OQ)};
}
// Where the mask is set, `whenSet`; elsewhere `otherwise`.
KINFLOW_GROUP_TARGET inline Lanes select(Mask mask, Lanes otherwise, Lanes whenSet) {
  return {_mm256_blendv_pd(otherwise.lo, whenSet.lo, mask.lo),
          _mm256_blendv_pd(otherwise.hi, whenSet.hi, mask.hi)};
}
KINFLOW_GROUP_TARGET inline int bitsOf(Mask mask) {
  return _mm256_movemask_pd(mask.lo) | (_mm256_movemask_pd(mask.hi) << 4);
}
KINFLOW_GROUP_TARGET inline bool anyOf(Mask mask) { return bitsOf(mask) != 0; }
KINFLOW_GROUP_TARGET inline bool allOf(Mask mask) { return bitsOf(mask) == 0xff; }
KINFLOW_GROUP_TARGET inline Floats toFloats(Lanes v) {
  return {_mm256_cvtpd_ps(v.lo), _mm256_cvtpd_ps(v.hi)};
}
KINFLOW_GROUP_TARGET inline Floats broadcastFloats(float v) {
  return {_mm_set1_ps(v), _mm_set1_ps(v)};
}
KINFLOW_GROUP_TARGET inline Floats addFloats(Floats a, Floats b) {
  return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline Floats divFloats(Floats a, Floats b) {
  return {_mm_div_ps(a.lo, b.lo), _mm_div_ps(a.hi, b.hi)};
}
KINFLOW_GROUP_TARGET inline void storeFloats(float* x, Floats v) {
  _mm_storeu_ps(x, v.lo);
  _mm_storeu_ps(x + 4, v.hi);
}

KINFLOW_GROUP_TARGET inline void powArray(const double* x, double* out, int n, double p) {
  mathx::powArrayAvx2(x, out, static_cast<std::size_t>(n), p);
}

#include "cell/group_step_body.h"

}  // namespace

KINFLOW_GROUP_TARGET void advanceGroupDayAvx2(int vectors, double* tile, const double* inflow,
                                              const double* lateral, const GroupReaches& reaches,
                                              const SchemeConstants& scheme, float* outflow,
                                              double* work) {
  if (vectors == 2) {
    groupDay<2>(tile, inflow, lateral, reaches, scheme, outflow, work);
  } else {
    groupDay<1>(tile, inflow, lateral, reaches, scheme, outflow, work);
  }
}
