#include "forcing/forcing_locator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/console.h"

namespace kinflow {

namespace {

constexpr std::int32_t kLeafPoints = 8;

// The scan's starting bound: no distance at or above it is ever taken.
constexpr double kNoneYet = 1e29;

// The scan's distance, expression for expression.
inline double scanDistance(double cLat, double cLon, float lat, float lon) {
  const double dLat = cLat - static_cast<double>(lat);
  const double dLon = cLon - static_cast<double>(lon);
  return std::sqrt(dLat * dLat + dLon * dLon);
}

// The smallest difference the scan can compute between c and a centre in
// [lo, hi]: the difference to the nearer end, rounded the same way, since
// rounding never reverses an order.
inline double gapTo(double c, float lo, float hi) {
  if (c < static_cast<double>(lo)) return c - static_cast<double>(lo);
  if (c > static_cast<double>(hi)) return c - static_cast<double>(hi);
  return 0.0;
}

}  // namespace

ForcingLocator::ForcingLocator(const ForcingGrid& forcingGrid, int inRow, int inCol)
    : grid_(&forcingGrid), inCol_(inCol) {
  for (int r = 0; r < inRow; ++r) {
    for (int c = 0; c < inCol; ++c) {
      const ROF& cell = forcingGrid[r][c];
      const float first = cell.value[1][0];
      if (first < -999.0f || !std::isfinite(first)) continue;  // no data at day 1, hour 0
      // A centre that is not finite gives an infinite or NaN distance, which
      // the scan never takes.
      if (!std::isfinite(cell.lat) || !std::isfinite(cell.lon)) continue;
      points_.push_back({cell.lat, cell.lon, static_cast<std::int64_t>(r) * inCol + c});
    }
  }
  if (points_.size() >= static_cast<std::size_t>(INT32_MAX / 2)) {
    stopRun("Too many forcing cells for one run");
  }
  if (points_.empty()) return;
  nodes_.reserve(4 * (points_.size() / kLeafPoints + 1));
  nodes_.emplace_back();
  build(0, 0, static_cast<std::int32_t>(points_.size()));
}

// Node `self` over points [begin, end); above a leaf's size the points are
// split at the median of the wider extent between two children stored side
// by side.
void ForcingLocator::build(std::int32_t self, std::int32_t begin, std::int32_t end) {
  Node node{};
  node.latLo = node.latHi = points_[begin].lat;
  node.lonLo = node.lonHi = points_[begin].lon;
  node.firstOrder = points_[begin].order;
  for (std::int32_t i = begin; i < end; ++i) {
    const Point& p = points_[i];
    node.latLo = std::min(node.latLo, p.lat);
    node.latHi = std::max(node.latHi, p.lat);
    node.lonLo = std::min(node.lonLo, p.lon);
    node.lonHi = std::max(node.lonHi, p.lon);
    node.firstOrder = std::min(node.firstOrder, p.order);
  }
  node.begin = begin;
  node.end = end;
  node.child = -1;
  const std::int32_t mid = begin + (end - begin) / 2;
  if (end - begin > kLeafPoints) {
    const bool byLat = static_cast<double>(node.latHi) - node.latLo >=
                       static_cast<double>(node.lonHi) - node.lonLo;
    std::nth_element(
        points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
        [byLat](const Point& a, const Point& b) { return byLat ? a.lat < b.lat : a.lon < b.lon; });
    node.child = static_cast<std::int32_t>(nodes_.size());
    nodes_.resize(nodes_.size() + 2);
  }
  nodes_[self] = node;  // by index: the children's growth may move the array
  if (node.child >= 0) {
    build(node.child, begin, mid);
    build(node.child + 1, mid, end);
  }
}

const ROF* ForcingLocator::nearest(float latSec, float lonSec, std::int32_t& hint) const {
  const double cLat = latSec / 3600.0;
  const double cLon = lonSec / 3600.0;
  // A centre that is not finite is at an infinite or NaN distance from every
  // forcing cell: the scan finds none.
  if (points_.empty() || !std::isfinite(cLat) || !std::isfinite(cLon)) return nullptr;

  double best = kNoneYet;
  std::int64_t bestOrder = -1;  // none yet
  std::int32_t bestPoint = -1;
  // The scan keeps the first strictly smaller distance in row-major order,
  // so it ends at the smallest order among the smallest distances.
  const auto offer = [&](std::int32_t i) {
    const Point& p = points_[i];
    const double d = scanDistance(cLat, cLon, p.lat, p.lon);
    if (d < best || (d == best && bestOrder >= 0 && p.order < bestOrder)) {
      best = d;
      bestOrder = p.order;
      bestPoint = i;
    }
  };
  // Whether a node whose distances are all at least `bound` can hold a
  // better answer.
  const auto mayHold = [&](double bound, const Node& node) {
    if (bound < best) return true;
    return bound == best && bestOrder >= 0 && node.firstOrder < bestOrder;
  };
  const auto lowerBound = [&](const Node& node) {
    const double gLat = gapTo(cLat, node.latLo, node.latHi);
    const double gLon = gapTo(cLon, node.lonLo, node.lonHi);
    return std::sqrt(gLat * gLat + gLon * gLon);
  };

  if (hint >= 0 && static_cast<std::size_t>(hint) < points_.size()) offer(hint);

  // Depth-first, nearer child first. Median splits keep the depth below 64.
  struct Pending {
    std::int32_t node;
    double bound;
  };
  Pending stack[64];
  int top = 0;
  stack[top++] = {0, lowerBound(nodes_[0])};
  while (top > 0) {
    const Pending next = stack[--top];
    const Node& node = nodes_[next.node];
    if (!mayHold(next.bound, node)) continue;
    if (node.child < 0) {
      for (std::int32_t i = node.begin; i < node.end; ++i) offer(i);
      continue;
    }
    const double boundA = lowerBound(nodes_[node.child]);
    const double boundB = lowerBound(nodes_[node.child + 1]);
    if (boundA <= boundB) {
      stack[top++] = {node.child + 1, boundB};
      stack[top++] = {node.child, boundA};
    } else {
      stack[top++] = {node.child, boundA};
      stack[top++] = {node.child + 1, boundB};
    }
  }
  if (bestPoint < 0) return nullptr;
  hint = bestPoint;
  const std::int64_t row = bestOrder / inCol_;
  const std::int64_t col = bestOrder % inCol_;
  return &(*grid_)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

}  // namespace kinflow
