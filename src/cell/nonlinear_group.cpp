#include "cell/nonlinear_group.h"

namespace kinflow {

NonlinearDayKernel nonlinearDayKernel(const LanePow& slopePow) {
  if (slopePow.width == 8) return advanceNonlinearDayAvx512;
  if (slopePow.width == 4) return advanceNonlinearDayAvx2;
  return nullptr;
}

}  // namespace kinflow
