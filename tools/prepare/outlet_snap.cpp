#include "outlet_snap.h"

#include <algorithm>

int cellAt(const GridFrame& f, double lat, double lon) {
  const double rowAt = (f.northDeg - lat) / f.cellDeg;
  const double colAt = (lon - f.westDeg) / f.cellDeg;
  if (!(rowAt >= 0.0 && rowAt < f.rows && colAt >= 0.0 && colAt < f.cols)) return -1;
  return static_cast<int>(rowAt) * f.cols + static_cast<int>(colAt);
}

int snapOutlet(const GridFrame& f, int centre, int snap, const std::vector<std::int32_t>& accumulation,
               const std::vector<std::int32_t>& basinNumber) {
  const int r0 = centre / f.cols;
  const int c0 = centre % f.cols;
  int best = -1;
  long long bestDistance = 0;
  for (int r = std::max(0, r0 - snap); r <= std::min(f.rows - 1, r0 + snap); ++r) {
    for (int c = std::max(0, c0 - snap); c <= std::min(f.cols - 1, c0 + snap); ++c) {
      const int i = r * f.cols + c;
      if (basinNumber[i] == 0) continue;
      const long long distance =
          static_cast<long long>(r - r0) * (r - r0) + static_cast<long long>(c - c0) * (c - c0);
      if (best < 0 || accumulation[i] > accumulation[best] ||
          (accumulation[i] == accumulation[best] && distance < bestDistance)) {
        best = i;
        bestDistance = distance;
      }
    }
  }
  return best;
}
