// The nearest forcing cell with data, found through a k-d tree of the cells
// with data instead of a scan of the whole forcing grid: O(log n) a query
// against O(n), which is what makes the first month's attachment of millions
// of routed cells to a fine forcing grid take seconds rather than hours.
//
// The answer is exactly nearestForcingCell's (ROF.h), bit for bit: the same
// double distance from the same float centres, no longitude wrap beyond the
// one the centres already carry, the first in row-major order on ties, and
// nothing when no distance is below the scan's starting bound (1e29 degrees).
// Boxes are pruned only by a lower bound computed with the same roundings as
// the distance itself (rounding is monotone), so pruning can never drop the
// scan's answer or a tie that precedes it.
#pragma once
#include <cstdint>
#include <vector>

#include "forcing/ROF.h"

namespace kinflow {

class ForcingLocator {
 public:
  // Indexes the cells of the inRow x inCol grid that have data at day 1,
  // hour 0 (as read now); later changes to the grid are not seen. The grid
  // must outlive the locator.
  ForcingLocator(const ForcingGrid& forcingGrid, int inRow, int inCol);

  // nearestForcingCell(latSec, lonSec, forcingGrid, inRow, inCol).
  const ROF* nearest(float latSec, float lonSec) const {
    std::int32_t hint = -1;
    return nearest(latSec, lonSec, hint);
  }
  // The same, starting from `hint` (a value this call left there before, or
  // -1): a neighbouring cell's answer makes a tight first bound. The answer
  // never depends on the hint.
  const ROF* nearest(float latSec, float lonSec, std::int32_t& hint) const;

  // Cells with data and finite centres: the only ones that can be nearest.
  std::size_t size() const { return points_.size(); }

 private:
  struct Point {
    float lat;
    float lon;
    std::int64_t order;  // row * inCol + col: the scan's order
  };
  struct Node {
    float latLo, latHi, lonLo, lonHi;  // bounds of its points' centres
    std::int64_t firstOrder;           // smallest order among its points
    std::int32_t begin, end;           // its points
    std::int32_t child;                // first of two children, -1 for a leaf
  };

  void build(std::int32_t self, std::int32_t begin, std::int32_t end);

  const ForcingGrid* grid_;
  int inCol_;
  std::vector<Point> points_;
  std::vector<Node> nodes_;
};

}  // namespace kinflow
