// Routing levels. Sorting the positive values costs O(n log n) in the number
// of cells; equal values and their places in the grid do not matter.
#include "order/basin_list.h"

#include <algorithm>

int makeBasinList(int nRow, int nCol, const CellGrid& cellGrid, std::vector<int>& basinList) {
  std::vector<int> values;
  for (int r = 0; r < nRow; ++r) {
    for (int c = 0; c < nCol; ++c) {
      if (cellGrid[r][c].flowAcc > 0) values.push_back(cellGrid[r][c].flowAcc);
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.shrink_to_fit();
  basinList = std::move(values);
  return static_cast<int>(basinList.size());
}
