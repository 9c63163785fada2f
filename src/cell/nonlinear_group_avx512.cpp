// The nonlinear group kernel in one AVX-512 register of 8 doubles.
// GCC 12 warns inside its own AVX-512 headers (their undefined-vector idiom).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cell/lane_ops_avx512.h"
#include "cell/nonlinear_group.h"
#include "cell/nonlinear_wave_steps.h"

#define KINFLOW_GROUP_TARGET KINFLOW_AVX512_TARGET

namespace {

using namespace lane_ops_avx512;

constexpr int kHoursOfGroupDay = 24;

#include "cell/nonlinear_group_body.h"

}  // namespace

KINFLOW_GROUP_TARGET void advanceNonlinearDayAvx512(int vectors, double* tile, double* roots,
                                                    const double* inflow, const double* lateral,
                                                    const GroupReaches& reaches,
                                                    const SchemeConstants& scheme, float* outflow,
                                                    double* dry, double* work) {
  if (vectors == 2) {
    nonlinearDay<2>(tile, roots, inflow, lateral, reaches, scheme, outflow, dry, work);
  } else {
    nonlinearDay<1>(tile, roots, inflow, lateral, reaches, scheme, outflow, dry, work);
  }
}
