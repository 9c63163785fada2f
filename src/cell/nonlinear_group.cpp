#include "cell/nonlinear_group.h"

namespace kinflow {

NonlinearDayKernel nonlinearDayKernel(const LanePow& slopePow) {
  return kernelForLanes(slopePow, advanceNonlinearDayAvx512, advanceNonlinearDayAvx2);
}

}  // namespace kinflow
