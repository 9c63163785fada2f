#include "engine/steady_start.h"

#include <algorithm>
#include <cstddef>

#include "model/constants.h"

namespace kinflow {

double monthMeanRate(const ROF& cell, int days) {
  double total = 0.0;
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) total += cell.value[d][h];
  }
  return total / (24.0 * days);
}

std::vector<double> steadyOutflows(const ReachStore& store, int days, int topoScale) {
  const double cellHeight = trueCellExtent(topoScale);
  std::vector<double> out(store.advanced, 0.0);
  for (std::uint32_t slot = 0; slot < store.advanced; ++slot) {
    const Reach& reach = store.reaches[slot];
    // mm/hr over the cell's area: m3/s.
    double sum = monthMeanRate(*reach.forcing, days) * 0.001 / 3600.0 * cellHeight *
                 static_cast<double>(reach.width);
    for (std::uint32_t k = reach.upstreamBegin; k < store.upstreamEnd(slot); ++k) {
      sum += out[store.upstream[k]];
    }
    // A month whose mean withdraws more than reaches the cell leaves it dry.
    out[slot] = std::max(0.0, sum);
  }
  return out;
}

void setSteadyProfiles(ReachStore& store, int days, int topoScale) {
  const std::vector<double> out = steadyOutflows(store, days, topoScale);
  const int N = store.spaceSteps;
  for (std::uint32_t slot = 0; slot < store.advanced; ++slot) {
    double qIn = 0.0;
    for (std::uint32_t k = store.reaches[slot].upstreamBegin; k < store.upstreamEnd(slot); ++k) {
      qIn += out[store.upstream[k]];
    }
    const double qOut = out[slot];
    double* const q = store.profileOf(slot);
    for (int j = 0; j <= N; ++j) q[j] = ((N - j) * qIn + j * qOut) / N;
  }
}

}  // namespace kinflow
