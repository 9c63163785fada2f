/*
 * Builds a reproducible synthetic catchment from a seed: layered value noise plus a regional tilt
 * or dome gives a raw DEM, which is filled, given D8 directions, traced into a flow network and
 * split into numbered basins. One pass in the network's order then marks river cells and sums each
 * basin's area and longest flow path, sizing cells by the latitude of their row. Finally all
 * rivers, or a seeded random half, are marked selected; every random choice comes from the seed,
 * so equal options give equal terrains.
 */
#include "terrain.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "basins.h"
#include "depression_fill.h"
#include "flow_network.h"
#include "rng.h"
#include "steepest_descent.h"
#include "model/constants.h"

namespace kinflow {

namespace gencase {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Smoothstep 3t² − 2t³: 0 at 0, 1 at 1 and flat at both ends, so the noise has no creases along
// lattice lines; t = 0.25 gives 0.15625.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise of one octave: random lattice values, smoothly interpolated.
double valueNoise(std::uint64_t seed, int octave, double x, double y) {
  // Floor rather than truncation keeps the fractional parts in [0, 1) for negative coordinates
  // too.
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = smooth(x - fx);
  const double ty = smooth(y - fy);
  // A corner's value depends only on seed, octave and the integer corner, so adjacent cells share
  // corners and the field is continuous, while each octave gets an unrelated lattice.
  auto lattice = [&](std::int64_t i, std::int64_t j) {
    return unitInterval(hashMix(seed, static_cast<std::uint64_t>(octave),
                                static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)));
  };
  const double top = lattice(ix, iy) + tx * (lattice(ix + 1, iy) - lattice(ix, iy));
  const double bottom = lattice(ix, iy + 1) + tx * (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1));
  return top + ty * (bottom - top);
}

std::vector<float> roughDem(int rows, int cols, std::uint64_t seed, bool dome) {
  Rng rng(hashMix(seed, 0x64656dULL));
  const double angle = rng.uniform(0.0, 2.0 * kPi);
  const double slopeX = std::cos(angle);
  const double slopeY = std::sin(angle);
  constexpr double kRegionalDropPerCell = 1.0;  // metres
  constexpr double kReliefAmplitude = 250.0;    // metres, coarsest octave
  // The coarsest period is half the longer side, clamped to 8..48 cells: a 64 x 40 grid gives 32,
  // so periods 32, 16, 8, 4, 2 with amplitudes 250, 137.5, 75.6, 41.6, 22.9 m; a 10 x 10 grid
  // gives 8 and three octaves.
  const double basePeriod = std::clamp(std::max(rows, cols) / 2.0, 8.0, 48.0);

  std::vector<double> z(static_cast<std::size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      double relief = 0.0;
      double amplitude = kReliefAmplitude;
      int octave = 0;
      for (double period = basePeriod; period >= 2.0; period *= 0.5, amplitude *= 0.55, ++octave) {
        // Subtracting 0.5 centres each octave on zero, so it moves a cell by less than half its
        // amplitude either way.
        relief += amplitude * (valueNoise(seed, octave, c / period, r / period) - 0.5);
      }
      // Tilted: one side low, so one basin gathers most cells. Dome: every
      // border low, so the water leaves through basins all round the edge.
      const double regional =
          dome ? -4.0 * kRegionalDropPerCell * std::hypot(c - 0.5 * cols, r - 0.5 * rows)
               : kRegionalDropPerCell * ((c - 0.5 * cols) * slopeX + (r - 0.5 * rows) * slopeY);
      z[static_cast<std::size_t>(r) * cols + c] = relief + regional;
    }
  }
  // Shifted so the lowest cell sits at 10 m, in double before the narrowing to float.
  const double lowest = *std::min_element(z.begin(), z.end());
  std::vector<float> dem(z.size());
  for (std::size_t i = 0; i < z.size(); ++i) dem[i] = static_cast<float>(z[i] - lowest + 10.0);
  return dem;
}

}  // namespace

Terrain makeTerrain(const TerrainOptions& options) {
  Terrain t;
  t.rows = options.rows;
  t.cols = options.cols;
  const int rows = t.rows;
  const int cols = t.cols;
  const int n = rows * cols;

  t.dem = roughDem(rows, cols, options.seed, options.dome);
  terrain::GridShape grid;
  grid.rows = rows;
  grid.cols = cols;
  // Unit squares: the directions weigh a diagonal by sqrt(2), whatever the latitude.
  const terrain::CellGeometry squares = terrain::CellGeometry::square(rows);
  // The DEM is changed in place before directions are taken from it, so the stored dem is the
  // surface the directions describe.
  terrain::fillDepressions(t.dem, grid);
  t.flowDir = terrain::steepestDescent(t.dem, grid, squares);
  const terrain::FlowNetwork net = terrain::traceFlow(t.flowDir, grid);
  t.flowAcc = net.accumulation;
  const std::vector<int>& down = net.down;
  const std::vector<int>& order = net.order;

  // A basin carries a river when at least one of its interior cells is a
  // river cell; otherwise it would list a river that has nothing to route.
  auto onRiver = [&](int i) {
    return options.riverCellsAll || t.flowAcc[i] > options.streamThreshold;
  };
  // Border cells stay 0, so only interior cells can make a basin carry a river.
  std::vector<std::uint8_t> counts(n, 0);
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 1; c < cols - 1; ++c) {
      const int i = r * cols + c;
      counts[i] = onRiver(i) ? 1 : 0;
    }
  }
  const terrain::Basins basins = terrain::numberBasins(net, grid, squares, counts);
  t.rivers.resize(basins.list.size());
  for (std::size_t k = 0; k < basins.list.size(); ++k) {
    River& river = t.rivers[k];
    river.number = basins.list[k].number;
    river.outlet = basins.list[k].outlet;
    river.basinCells = basins.list[k].cells;
  }

  t.riverNum.assign(n, 0);
  // kMetresPerTopoScale per 3 arc-seconds of latitude.
  const double nsKm = options.cellDeg * 3600.0 / 3.0 * kMetresPerTopoScale / 1000.0;
  std::vector<double> pathKm(n, 0.0);
  for (int i : order) {
    const int number = basins.number[i];
    if (number > 0 && onRiver(i)) {
      t.riverNum[i] = number;
      ++t.rivers[number - 1].riverCells;
    }
    const int r = i / cols;
    // Row 0 is north, so row r's centre lies rows - r - 0.5 cells above the south-west edge: with
    // 10 rows, row 9 sits half a cell up.
    const double latDeg = options.swLatDeg + (rows - r - 0.5) * options.cellDeg;
    const double ewKm = nsKm * std::cos(latDeg * kPi / 180.0);
    if (number > 0) {
      t.rivers[number - 1].areaKm2 += nsKm * ewKm;
      // The basin's length is the longest path arriving at any of its cells.
      t.rivers[number - 1].lengthKm = std::max(t.rivers[number - 1].lengthKm, pathKm[i]);
    }
    if (down[i] >= 0) {
      const int code = t.flowDir[i];
      // Codes 1 and 5 step a cell north-south, 3 and 7 east-west, the others diagonally.
      const double step = code == 1 || code == 5   ? nsKm
                          : code == 3 || code == 7 ? ewKm
                                                   : std::hypot(nsKm, ewKm);
      // Cells are visited headwaters first, so pathKm[i] is final here.
      pathKm[down[i]] = std::max(pathKm[down[i]], pathKm[i] + step);
    }
  }

  if (options.selectAll) {
    for (River& river : t.rivers) river.selected = true;
  } else {
    // A random half, at least one river.
    std::vector<int> picks(t.rivers.size());
    std::iota(picks.begin(), picks.end(), 0);
    Rng rng(hashMix(options.seed, 0x73656cULL));
    // Fisher-Yates shuffle on a stream salted differently from the DEM's, so the choice does not
    // shift the terrain.
    for (std::size_t k = picks.size(); k > 1; --k) {
      std::swap(picks[k - 1], picks[rng.below(static_cast<int>(k))]);
    }
    // Half rounded up: 5 rivers keep 3, 1 keeps 1.
    const std::size_t keep = (picks.size() + 1) / 2;
    for (std::size_t k = 0; k < keep; ++k) t.rivers[picks[k]].selected = true;
  }
  return t;
}

}  // namespace gencase

}  // namespace kinflow
