#include "terrain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "rng.h"

namespace gencase {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Rise given to each cell that the fill lifts; well above the float spacing of
// the elevations used here, so every lifted cell is strictly higher.
constexpr float kFillEpsilon = 1e-3f;

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise of one octave: random lattice values, smoothly interpolated.
double valueNoise(std::uint64_t seed, int octave, double x, double y) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = smooth(x - fx);
  const double ty = smooth(y - fy);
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
  const double basePeriod = std::clamp(std::max(rows, cols) / 2.0, 8.0, 48.0);

  std::vector<double> z(static_cast<std::size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      double relief = 0.0;
      double amplitude = kReliefAmplitude;
      int octave = 0;
      for (double period = basePeriod; period >= 2.0; period *= 0.5, amplitude *= 0.55, ++octave) {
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
  const double lowest = *std::min_element(z.begin(), z.end());
  std::vector<float> dem(z.size());
  for (std::size_t i = 0; i < z.size(); ++i) dem[i] = static_cast<float>(z[i] - lowest + 10.0);
  return dem;
}

// Priority flood from the border: every cell ends strictly higher than the
// neighbour it was reached from, so each interior cell has a descending path
// to the border and steepest descent can never stall or loop.
void fillDepressions(std::vector<float>& dem, int rows, int cols) {
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  std::vector<char> closed(dem.size(), 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (r == 0 || c == 0 || r == rows - 1 || c == cols - 1) {
        const int i = r * cols + c;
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
      const int nr = r + kD8Row[code];
      const int nc = c + kD8Col[code];
      if (nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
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

int borderCode(int r, int c, int rows, int cols) {
  const bool north = r == 0;
  const bool south = r == rows - 1;
  const bool west = c == 0;
  const bool east = c == cols - 1;
  if (north && west) return 8;
  if (north && east) return 2;
  if (south && east) return 4;
  if (south && west) return 6;
  if (north) return 1;
  if (south) return 5;
  if (west) return 7;
  return 3;
}

// Border cells point off the grid; interior cells take the steepest strictly
// lower neighbour, the first code winning ties.
std::vector<std::int32_t> steepestDescent(const std::vector<float>& dem, int rows, int cols) {
  std::vector<std::int32_t> dir(dem.size(), 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int i = r * cols + c;
      if (r == 0 || c == 0 || r == rows - 1 || c == cols - 1) {
        dir[i] = borderCode(r, c, rows, cols);
        continue;
      }
      double best = 0.0;
      for (int code = 1; code <= 8; ++code) {
        const int n = (r + kD8Row[code]) * cols + (c + kD8Col[code]);
        const double drop = static_cast<double>(dem[i]) - static_cast<double>(dem[n]);
        if (drop <= 0.0) continue;
        const double gradient = (code % 2 == 0) ? drop / std::sqrt(2.0) : drop;
        if (gradient > best) {
          best = gradient;
          dir[i] = code;
        }
      }
    }
  }
  return dir;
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
  fillDepressions(t.dem, rows, cols);
  t.flowDir = steepestDescent(t.dem, rows, cols);

  // Downstream cell of each interior cell; border cells are outlets.
  std::vector<int> down(n, -1);
  std::vector<int> inflows(n, 0);
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 1; c < cols - 1; ++c) {
      const int i = r * cols + c;
      const int code = t.flowDir[i];
      down[i] = (r + kD8Row[code]) * cols + (c + kD8Col[code]);
      ++inflows[down[i]];
    }
  }

  // Headwaters first (Kahn's order), so accumulation only ever adds finished counts.
  std::vector<int> order;
  order.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (inflows[i] == 0) order.push_back(i);
  }
  t.flowAcc.assign(n, 1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    if (down[i] < 0) continue;
    t.flowAcc[down[i]] += t.flowAcc[i];
    if (--inflows[down[i]] == 0) order.push_back(down[i]);
  }

  // Outlet of every cell, walking from the outlets upstream.
  std::vector<int> outlet(n);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    outlet[*it] = down[*it] < 0 ? *it : outlet[down[*it]];
  }

  // A basin carries a river when at least one of its interior cells is a
  // river cell; otherwise it would list a river that has nothing to route.
  auto onRiver = [&](int i) {
    return options.riverCellsAll || t.flowAcc[i] > options.streamThreshold;
  };
  std::vector<char> hasRiver(n, 0);
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 1; c < cols - 1; ++c) {
      const int i = r * cols + c;
      if (onRiver(i)) hasRiver[outlet[i]] = 1;
    }
  }
  std::vector<int> outlets;
  for (int i = 0; i < n; ++i) {
    if (hasRiver[i]) outlets.push_back(i);
  }
  // River 1 is the largest basin; equal sizes keep their scan order.
  std::stable_sort(outlets.begin(), outlets.end(),
                   [&](int a, int b) { return t.flowAcc[a] > t.flowAcc[b]; });
  std::vector<int> numberOfOutlet(n, 0);
  t.rivers.resize(outlets.size());
  for (std::size_t k = 0; k < outlets.size(); ++k) {
    River& river = t.rivers[k];
    river.number = static_cast<int>(k) + 1;
    river.outlet = outlets[k];
    river.basinCells = t.flowAcc[outlets[k]];
    numberOfOutlet[outlets[k]] = river.number;
  }

  t.riverNum.assign(n, 0);
  // 92.6886 m per 3 arc-seconds of latitude.
  const double nsKm = options.cellDeg * 3600.0 / 3.0 * 92.6886 / 1000.0;
  std::vector<double> pathKm(n, 0.0);
  for (int i : order) {
    const int number = numberOfOutlet[outlet[i]];
    if (number > 0 && onRiver(i)) {
      t.riverNum[i] = number;
      ++t.rivers[number - 1].riverCells;
    }
    const int r = i / cols;
    const double latDeg = options.swLatDeg + (rows - r - 0.5) * options.cellDeg;
    const double ewKm = nsKm * std::cos(latDeg * kPi / 180.0);
    if (number > 0) {
      t.rivers[number - 1].areaKm2 += nsKm * ewKm;
      t.rivers[number - 1].lengthKm = std::max(t.rivers[number - 1].lengthKm, pathKm[i]);
    }
    if (down[i] >= 0) {
      const int code = t.flowDir[i];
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
    for (std::size_t k = picks.size(); k > 1; --k) {
      std::swap(picks[k - 1], picks[rng.below(static_cast<int>(k))]);
    }
    const std::size_t keep = (picks.size() + 1) / 2;
    for (std::size_t k = 0; k < keep; ++k) t.rivers[picks[k]].selected = true;
  }
  return t;
}

}  // namespace gencase
