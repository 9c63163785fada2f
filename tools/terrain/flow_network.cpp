#include "flow_network.h"

#include "cell/d8.h"

namespace kinflow {

namespace terrain {
namespace {

// A cell on the loop that `start` drains into.
int cellOnLoop(const std::vector<int>& down, int start) {
  std::vector<char> seen(down.size(), 0);
  int i = start;
  while (!seen[i]) {
    seen[i] = 1;
    i = down[i];
  }
  return i;
}

}  // namespace

FlowNetwork traceFlow(const std::vector<std::int32_t>& flowDir, const GridShape& grid) {
  const int rows = grid.rows;
  const int cols = grid.cols;
  const int n = grid.cells();
  FlowNetwork net;
  net.down.assign(n, -1);
  std::vector<int> inflows(n, 0);
  int withData = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int i = r * cols + c;
      if (!grid.hasData(i)) continue;
      ++withData;
      const int code = flowDir[i];
      if (!isD8Neighbour(code)) continue;
      const int nr = r + kD8Offsets[code].dRow;
      const int nc = c + kD8Offsets[code].dCol;
      if (!grid.inside(nr, nc) || !grid.hasData(nr * cols + nc)) continue;
      net.down[i] = nr * cols + nc;
      ++inflows[net.down[i]];
    }
  }

  // Headwaters first (Kahn's order), so accumulation only ever adds finished counts.
  net.order.reserve(withData);
  for (int i = 0; i < n; ++i) {
    if (grid.hasData(i) && inflows[i] == 0) net.order.push_back(i);
  }
  net.accumulation.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    if (grid.hasData(i)) net.accumulation[i] = 1;
  }
  for (std::size_t k = 0; k < net.order.size(); ++k) {
    const int i = net.order[k];
    const int d = net.down[i];
    if (d < 0) continue;
    net.accumulation[d] += net.accumulation[i];
    if (--inflows[d] == 0) net.order.push_back(d);
  }
  // Cells on a loop, and cells draining into one, never reach zero inflows.
  if (static_cast<int>(net.order.size()) < withData) {
    std::vector<char> ordered(n, 0);
    for (int i : net.order) ordered[i] = 1;
    for (int i = 0; i < n; ++i) {
      if (grid.hasData(i) && !ordered[i]) {
        const int loop = cellOnLoop(net.down, i);
        throw FlowLoop(joined("flow directions loop through the cell at row ", loop / cols,
                              ", column ", loop % cols),
                       loop);
      }
    }
  }

  // Outlet of every cell, walking from the outlets upstream.
  net.outlet.assign(n, -1);
  for (auto it = net.order.rbegin(); it != net.order.rend(); ++it) {
    net.outlet[*it] = net.down[*it] < 0 ? *it : net.outlet[net.down[*it]];
  }
  return net;
}

}  // namespace terrain

}  // namespace kinflow
