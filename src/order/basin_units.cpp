#include "order/basin_units.h"

#include <algorithm>

namespace kinflow {

BasinUnits cutBasins(const std::vector<std::uint32_t>& down, std::uint64_t target) {
  const std::size_t n = down.size();
  if (target == 0) target = 1;
  BasinUnits units;
  units.unitOf.assign(n, -1);
  std::vector<std::uint64_t> size(n);
  std::vector<char> cutHere(n, 0);
  // A tributary smaller than this waits for a later round, so that a main
  // stem is not cut into a unit per side stream; it halves whenever a round
  // cuts nothing, down to single reaches.
  std::uint64_t smallest = std::max<std::uint64_t>(1, target / 4);
  std::vector<char> basinCut(n, 0);  // per outlet reach: whether its basin was cut
  for (;;) {
    // What remains of each reach's subtree, upstream first.
    std::fill(size.begin(), size.end(), 0);
    for (std::size_t s = 0; s < n; ++s) {
      if (units.unitOf[s] >= 0) continue;
      size[s] += 1;
      if (down[s] != kNoReach) size[down[s]] += size[s];
    }
    bool heavy = false, cut = false;
    for (std::size_t s = 0; s < n; ++s) {
      cutHere[s] = 0;
      if (units.unitOf[s] >= 0) continue;
      if (down[s] == kNoReach) {
        if (size[s] <= target)
          cutHere[s] = 1;
        else
          heavy = true;
      } else if (size[s] <= target && size[down[s]] > target && size[s] >= smallest) {
        cutHere[s] = 1;
        cut = true;
      }
    }
    // Downstream first, so a reach joins the unit its downstream reach took.
    std::vector<int> taken(n, -1);
    for (std::size_t s = n; s-- > 0;) {
      if (units.unitOf[s] >= 0) continue;
      if (cutHere[s]) {
        taken[s] = static_cast<int>(units.outlet.size());
        units.outlet.push_back(static_cast<std::uint32_t>(s));
        units.cells.push_back(size[s]);
      } else if (down[s] != kNoReach && taken[down[s]] >= 0) {
        taken[s] = taken[down[s]];
      }
    }
    for (std::size_t s = 0; s < n; ++s) {
      if (taken[s] >= 0) units.unitOf[s] = taken[s];
    }
    if (!heavy) break;
    if (!cut) smallest = std::max<std::uint64_t>(1, smallest / 2);
  }
  const std::size_t count = units.outlet.size();
  units.parent.assign(count, -1);
  units.depth.assign(count, 0);
  for (std::size_t u = count; u-- > 0;) {
    const std::uint32_t below = down[units.outlet[u]];
    if (below == kNoReach) continue;
    units.parent[u] = units.unitOf[below];
    units.depth[u] = units.depth[units.parent[u]] + 1;
  }
  // A basin is cut when a unit drains into another; count each by its outlet.
  for (std::size_t u = 0; u < count; ++u) {
    if (units.parent[u] < 0) continue;
    int root = units.parent[u];
    while (units.parent[root] >= 0) root = units.parent[root];
    basinCut[units.outlet[root]] = 1;
  }
  units.cutBasins = static_cast<int>(std::count(basinCut.begin(), basinCut.end(), 1));
  return units;
}

}  // namespace kinflow
