// The group kernel in one AVX-512 register of 8 doubles.
// GCC 12 warns inside its own AVX-512 headers (their undefined-vector idiom).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cell/group_step.h"
#include "cell/lane_ops_avx512.h"

#define KINFLOW_GROUP_TARGET KINFLOW_AVX512_TARGET

namespace {

using namespace lane_ops_avx512;

constexpr int kHoursOfGroupDay = 24;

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
