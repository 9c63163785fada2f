/*
 * Chooses the block of a regular latitude-longitude forcing grid that covers the topography, with
 * one extra cell on each side, and the centre of its south-west cell. overlapping maps an interval
 * of degrees to the indices of the cells that touch it. placeForcingGrid checks the rows first,
 * then the columns, either wrapping a global grid or trying longitude shifts of 0, -360 and +360
 * degrees.
 */
#include "forcing_grid.h"

#include <algorithm>
#include <cmath>

#include "base/console.h"

namespace kinflow {

namespace {

// Edges closer than this share of a cell count as equal (coordinates in
// single precision rarely meet exactly).
constexpr double kEdgeTolerance = 1e-3;

struct Span {
  int first = 0, last = -1;  // cells of the axis overlapping [low, high]
};

Span overlapping(double origin, double step, double low, double high) {
  const double westEdge = origin - 0.5 * step;
  Span span;
  // Cell i spans westEdge + i*step to westEdge + (i+1)*step. With origin 0.5, step 1 and the
  // interval [2, 5], the cells are 2 to 4. An edge within 0.001 of a cell does not pull in that
  // neighbour.
  span.first = static_cast<int>(std::floor((low - westEdge) / step + kEdgeTolerance));
  span.last = static_cast<int>(std::ceil((high - westEdge) / step - kEdgeTolerance)) - 1;
  return span;
}

}  // namespace

bool placeForcingGrid(const RegularAxis& lat, const RegularAxis& lon, const TopographyExtent& topo,
                      ForcingPlacement& placement, std::string& error) {
  const auto coverage = [&](double shift) {
    return joined("the forcing grid (longitude ", lon.first + shift - 0.5 * lon.step, " to ",
                  lon.last() + shift + 0.5 * lon.step, ", latitude ", lat.first - 0.5 * lat.step,
                  " to ", lat.last() + 0.5 * lat.step,
                  ") does not cover the topography grid (longitude ", topo.west, " to ", topo.east,
                  ", latitude ", topo.south, " to ", topo.north, ")");
  };

  const Span rows = overlapping(lat.first, lat.step, topo.south, topo.north);
  if (rows.first < 0 || rows.last > lat.size - 1) {
    error = coverage(0.0);
    return false;
  }
  // The margin row on each side is clamped to the grid.
  placement.crop.row0 = std::max(0, rows.first - 1);
  placement.crop.rows = std::min(lat.size - 1, rows.last + 1) - placement.crop.row0 + 1;
  placement.lat0 = lat.first + placement.crop.row0 * lat.step;

  const bool globe = std::fabs(lon.size * lon.step - 360.0) <= kEdgeTolerance * lon.step;
  if (globe) {
    // Any column index names a cell once taken modulo the column count.
    const Span cols = overlapping(lon.first, lon.step, topo.west, topo.east);
    placement.crop.col0 = cols.first - 1;
    // Here col0 may be -1, or the span may run past the last column. The count is capped at the
    // column count, so no column is kept twice.
    placement.crop.cols = std::min(lon.size, cols.last - cols.first + 3);
    placement.lon0 = lon.first + placement.crop.col0 * lon.step;
    return true;
  }
  // The first shift that places the whole topography inside the grid is used.
  for (double shift : {0.0, -360.0, 360.0}) {
    const Span cols = overlapping(lon.first + shift, lon.step, topo.west, topo.east);
    if (cols.first < 0 || cols.last > lon.size - 1) continue;
    placement.crop.col0 = std::max(0, cols.first - 1);
    placement.crop.cols = std::min(lon.size - 1, cols.last + 1) - placement.crop.col0 + 1;
    placement.lon0 = lon.first + shift + placement.crop.col0 * lon.step;
    return true;
  }
  // The message reports the grid's longitudes unshifted.
  error = coverage(0.0);
  return false;
}

}  // namespace kinflow
