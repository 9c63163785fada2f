#include "engine/drainage_area.h"

namespace kinflow {

std::vector<double> drainageAreas(const ReachStore& store, double cellHeight) {
  std::vector<double> area(store.advanced, 0.0);
  for (std::uint32_t slot = 0; slot < store.advanced; ++slot) {
    double sum = static_cast<double>(store.reaches[slot].width) * cellHeight;
    for (std::uint32_t k = store.reaches[slot].upstreamBegin; k < store.upstreamEnd(slot); ++k) {
      sum += area[store.upstream[k]];
    }
    area[slot] = sum;
  }
  return area;
}

}  // namespace kinflow
