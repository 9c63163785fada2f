#include "cell/pow_lanes.h"

namespace kinflow {

LanePow lanePowFor(double p) {
  const mathx::PowPath path = mathx::choosePowPath(p);
  if (path == mathx::PowPath::kScalar) return {};
  return {mathx::kernelOf(path), mathx::laneCount(path)};
}

}  // namespace kinflow
