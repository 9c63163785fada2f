// The nonlinear group kernel in two AVX2 registers of 4 doubles each.
#include "cell/lane_ops_avx2.h"
#include "cell/nonlinear_group.h"
#include "cell/nonlinear_wave_steps.h"

#define KINFLOW_GROUP_TARGET KINFLOW_AVX2_TARGET

namespace {

using namespace lane_ops_avx2;

constexpr int kHoursOfGroupDay = 24;

#include "cell/nonlinear_group_body.h"

}  // namespace

KINFLOW_GROUP_TARGET void advanceNonlinearDayAvx2(int vectors, double* tile, double* roots,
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
