// Both schemes' group kernels for one instruction set, included once by a
// file that defines KINFLOW_LANE_TARGET (the kernels' target attribute) and
// KINFLOW_LANE_OPS (the namespace of that set's lane operations):
// cell/group_kernels_avx2.cpp, cell/group_kernels_avx512.cpp.

namespace {

using namespace KINFLOW_LANE_OPS;

constexpr int kHoursOfGroupDay = 24;

#include "cell/group_step_body.h"
#include "cell/nonlinear_group_body.h"

}  // namespace
