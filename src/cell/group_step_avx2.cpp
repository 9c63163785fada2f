// The group kernel in two AVX2 registers of 4 doubles each.
#include "cell/group_step.h"
#include "cell/lane_ops_avx2.h"

#define KINFLOW_GROUP_TARGET KINFLOW_AVX2_TARGET

namespace {

using namespace lane_ops_avx2;

constexpr int kHoursOfGroupDay = 24;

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
