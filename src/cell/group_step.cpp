#include "cell/group_step.h"

namespace kinflow {

GroupDayKernel groupDayKernel(const LanePow& pow) {
  if (pow.width == 8) return advanceGroupDayAvx512;
  if (pow.width == 4) return advanceGroupDayAvx2;
  return nullptr;
}

}  // namespace kinflow
