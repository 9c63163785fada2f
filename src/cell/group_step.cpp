#include "cell/group_step.h"

namespace kinflow {

GroupDayKernel groupDayKernel(const LanePow& pow) {
  return kernelForLanes(pow, advanceGroupDayAvx512, advanceGroupDayAvx2);
}

}  // namespace kinflow
