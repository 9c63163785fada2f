#include "depression_fill.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "cell/d8.h"

namespace kinflow {

namespace terrain {
namespace {

// Rise given to each cell that the fill lifts: well above the float spacing
// of elevations below a few thousand metres; higher up the next float is taken.
constexpr float kFillEpsilon = 1e-3f;

// On the grid edge or next to a cell without data: where water leaves.
bool isSeed(const GridShape& grid, int r, int c) {
  if (grid.isBorder(r, c)) return true;
  if (grid.valid.empty()) return false;
  for (int code = 1; code <= 8; ++code) {
    if (!grid.hasData((r + kD8Offsets[code].dRow) * grid.cols + c + kD8Offsets[code].dCol))
      return true;
  }
  return false;
}

}  // namespace

void fillDepressions(std::vector<float>& dem, const GridShape& grid) {
  const int rows = grid.rows;
  const int cols = grid.cols;
  // Ties in level go to the lower cell index, so the result is one and the same.
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  std::vector<char> closed(dem.size(), 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int i = r * cols + c;
      if (!grid.hasData(i)) {
        closed[i] = 1;
      } else if (isSeed(grid, r, c)) {
        closed[i] = 1;
        open.emplace(dem[i], i);
      }
    }
  }
  while (!open.empty()) {
    const auto [level, i] = open.top();
    open.pop();
    const int r = i / cols;
    const int c = i % cols;
    for (int code = 1; code <= 8; ++code) {
      const int nr = r + kD8Offsets[code].dRow;
      const int nc = c + kD8Offsets[code].dCol;
      if (!grid.inside(nr, nc)) continue;
      const int n = nr * cols + nc;
      if (closed[n]) continue;
      closed[n] = 1;
      if (dem[n] <= level) {
        float lifted = level + kFillEpsilon;
        if (!(lifted > level)) lifted = std::nextafter(level, HUGE_VALF);
        dem[n] = lifted;
      }
      open.emplace(dem[n], n);
    }
  }
}

}  // namespace terrain

}  // namespace kinflow
