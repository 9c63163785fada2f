#include "basins.h"

#include <algorithm>

namespace kinflow {

namespace terrain {

Basins numberBasins(const FlowNetwork& net, const GridShape& grid, const CellGeometry& geometry,
                    const std::vector<std::uint8_t>& counts) {
  const int n = grid.cells();
  std::vector<char> numbered(n, 0);
  std::vector<double> area(n, 0.0);
  for (int i : net.order) {
    if (counts[i]) numbered[net.outlet[i]] = 1;
    area[net.outlet[i]] += geometry.area(i / grid.cols);
  }
  std::vector<int> outlets;
  for (int i = 0; i < n; ++i) {
    if (numbered[i]) outlets.push_back(i);
  }
  std::stable_sort(outlets.begin(), outlets.end(), [&](int a, int b) { return area[a] > area[b]; });

  Basins b;
  std::vector<std::int32_t> numberOfOutlet(n, 0);
  b.list.resize(outlets.size());
  for (std::size_t k = 0; k < outlets.size(); ++k) {
    Basin& basin = b.list[k];
    basin.number = static_cast<int>(k) + 1;
    basin.outlet = outlets[k];
    basin.cells = net.accumulation[outlets[k]];
    basin.area = area[outlets[k]];
    numberOfOutlet[outlets[k]] = basin.number;
  }
  b.number.assign(n, 0);
  for (int i : net.order) b.number[i] = numberOfOutlet[net.outlet[i]];
  return b;
}

}  // namespace terrain

}  // namespace kinflow
