// The indexed attachment to forcing against the reference scan
// (nearestForcingCell): the same cell, pointer for pointer, on hand-made
// grids and on many seeded random ones with holes, empty regions, exact
// ties, the 180-degree seam, one data cell and none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "forcing/ROF.h"
#include "forcing/forcing_locator.h"

using namespace kinflow;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ForcingGrid gridOf(int inRow, int inCol, float lonRes, float latRes, float lon0, float lat0) {
  ForcingGrid grid;
  for (int r = 0; r < inRow; ++r) grid.emplace_back(inCol);
  setForcingCoordinates(grid, inRow, inCol, lonRes, latRes, lon0, lat0);
  for (auto& row : grid)
    for (ROF& cell : row) cell.initialize();
  return grid;
}

// Where in the grid a forcing cell is, or "none".
std::string placeOf(const ForcingGrid& grid, const ROF* cell) {
  if (cell == nullptr) return "none";
  for (std::size_t r = 0; r < grid.size(); ++r) {
    if (!grid[r].empty() && cell >= grid[r].data() && cell < grid[r].data() + grid[r].size()) {
      return "(" + std::to_string(r) + ", " + std::to_string(cell - grid[r].data()) + ")";
    }
  }
  return "outside the grid";
}

TEST(ForcingLocator, HandMadeGrids) {
  struct Case {
    const char* what;
    int inRow, inCol;
    float lonRes, latRes, lon0, lat0;
    std::vector<int> noData;  // row * inCol + col
    float latDeg, lonDeg;     // the routed cell's centre
    int row, col;             // expected; -1 for none
  };
  const Case cases[] = {
      {"four-way tie: first in row order", 2, 2, 2, 2, 0, 0, {}, 1, 1, 0, 0},
      {"tie without the first", 2, 2, 2, 2, 0, 0, {0}, 1, 1, 0, 1},
      {"a little west of the tie", 2, 2, 2, 2, 0, 0, {0, 1}, 1, 0.97f, 1, 0},
      {"nothing with data", 2, 2, 2, 2, 0, 0, {0, 1, 2, 3}, 1, 1, -1, -1},
      // Columns at 179 and 181, the latter kept as -179: distance is plain,
      // so a cell at 180.5 is 1.5 from the first and 359.5 from the second.
      {"east of the seam goes west", 1, 2, 2, 1, 179, 0, {}, 0, 180.5f, 0, 0},
      {"west of the seam goes east", 1, 2, 2, 1, 179, 0, {}, 0, -179.5f, 0, 1},
      {"180 itself stays 180", 1, 3, 1, 1, 179, 0, {0}, 0, -179.6f, 0, 2},
      {"a far single cell serves", 3, 3, 1, 1, 100, -40, {0, 1, 2, 3, 5, 6, 7, 8}, 35, 138, 1, 1},
      {"an empty region is crossed",
       5,
       5,
       1,
       1,
       0,
       0,
       {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23},
       0,
       0,
       0,
       4},
      {"equal latitudes: first column of the nearest", 3, 2, 1, 0, 0, 10, {}, 10, 0.5f, 0, 0},
  };
  for (const Case& k : cases) {
    ForcingGrid grid = gridOf(k.inRow, k.inCol, k.lonRes, k.latRes, k.lon0, k.lat0);
    for (int i : k.noData) grid[i / k.inCol][i % k.inCol].value[1][0] = -1000.0f;
    const ForcingLocator locator(grid, k.inRow, k.inCol);
    const float latSec = k.latDeg * 3600.0f, lonSec = k.lonDeg * 3600.0f;
    const ROF* expected = k.row < 0 ? nullptr : &grid[k.row][k.col];
    EXPECT_EQ(placeOf(grid, nearestForcingCell(latSec, lonSec, grid, k.inRow, k.inCol)),
              placeOf(grid, expected))
        << k.what;
    EXPECT_EQ(placeOf(grid, locator.nearest(latSec, lonSec)), placeOf(grid, expected)) << k.what;
  }
}

// What counts as data at day 1, hour 0: -999 and above, finite.
TEST(ForcingLocator, OnlyCellsWithDataServe) {
  const struct {
    float value;
    bool data;
  } values[] = {{-999.0f, true}, {0.0f, true},  {1e30f, true}, {-999.5f, false},
                {-1e30f, false}, {kNaN, false}, {kInf, false}, {-kInf, false}};
  for (const auto& v : values) {
    ForcingGrid grid = gridOf(1, 2, 1, 1, 0, 0);
    grid[0][0].value[1][0] = v.value;
    const ForcingLocator locator(grid, 1, 2);
    const ROF* expected = v.data ? &grid[0][0] : &grid[0][1];
    EXPECT_EQ(nearestForcingCell(0, 0, grid, 1, 2), expected) << v.value;
    EXPECT_EQ(locator.nearest(0, 0), expected) << v.value;
  }
}

// The scan starts from a bound of 1e29 degrees and takes nothing at or above
// it; centres or cells that are not finite are never taken.
TEST(ForcingLocator, DistancesTheScanNeverTakes) {
  struct Case {
    const char* what;
    float lat, lon;        // the one forcing cell's centre
    float latSec, lonSec;  // the routed cell
    bool found;
  };
  const Case cases[] = {
      {"ordinary", 10, 10, 0, 0, true},
      {"far beyond the bound", 3e38f, 0, 0, 0, false},
      {"just inside the bound", 9e28f, 0, 0, 0, true},
      {"centre not a number", kNaN, 0, 0, 0, false},
      {"centre infinite", 0, kInf, 0, 0, false},
      {"routed cell infinite", 0, 0, kInf, 0, false},
      {"routed cell not a number", 0, 0, 0, kNaN, false},
  };
  for (const Case& k : cases) {
    ForcingGrid grid(1, std::vector<ROF>(1));
    grid[0][0].initialize();
    grid[0][0].lat = k.lat;
    grid[0][0].lon = k.lon;
    const ForcingLocator locator(grid, 1, 1);
    const ROF* expected = k.found ? &grid[0][0] : nullptr;
    EXPECT_EQ(nearestForcingCell(k.latSec, k.lonSec, grid, 1, 1), expected) << k.what;
    EXPECT_EQ(locator.nearest(k.latSec, k.lonSec), expected) << k.what;
  }
}

// Seeded random grids: spacings dyadic (exact ties), decimal, negative or
// zero; origins astride the seam; holes scattered and in blocks; no-data
// values of every kind; some grids with centres placed at random, repeated
// or not finite. Every query is answered by the scan and by the locator,
// with and without a neighbour's hint.
class RandomGrids : public testing::Test {
 protected:
  std::mt19937_64 rng{20261215};

  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
  }
  int below(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }
  template <class T>
  T pick(std::initializer_list<T> options) {
    return options.begin()[below(static_cast<int>(options.size()))];
  }

  struct Grid {
    ForcingGrid cells;
    int inRow, inCol;
    float lonRes, latRes, lon0, lat0;
  };

  Grid randomGrid(int maxSide) {
    Grid g;
    g.inRow = 1 + below(maxSide);
    g.inCol = 1 + below(maxSide);
    g.lonRes = pick({0.5f, 0.25f, 1.0f, 0.1f, 1.0f / 3.0f, 2.5f, -0.5f, 0.0f});
    g.latRes = pick({0.5f, 0.25f, 1.0f, 0.1f, 0.05f, -0.25f, 0.0f});
    g.lon0 = pick({0.0f, 170.0f, 178.25f, 179.5f, 180.0f, -180.0f, 350.0f,
                   static_cast<float>(uniform(-200, 400))});
    g.lat0 = pick({0.0f, -45.5f, 30.05f, static_cast<float>(uniform(-90, 90))});
    g.cells = gridOf(g.inRow, g.inCol, g.lonRes, g.latRes, g.lon0, g.lat0);

    const float noData[] = {-999.5f, -1000.0f, -1e30f, kNaN, kInf, -kInf};
    const float data[] = {-999.0f, 0.0f, 1.5f};
    const double holes = pick({0.0, 0.3, 0.8, 0.97, 1.0});
    for (auto& row : g.cells)
      for (ROF& f : row) f.value[1][0] = uniform(0, 1) < holes ? noData[below(6)] : data[below(3)];
    // Whole empty regions.
    for (int k = below(4); k > 0; --k) {
      const int r0 = below(g.inRow), c0 = below(g.inCol);
      const int r1 = r0 + below(g.inRow - r0) + 1, c1 = c0 + below(g.inCol - c0) + 1;
      for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) g.cells[r][c].value[1][0] = -9999.0f;
    }
    switch (below(8)) {
      case 0: {  // a single cell with data
        for (auto& row : g.cells)
          for (ROF& f : row) f.value[1][0] = -9999.0f;
        g.cells[below(g.inRow)][below(g.inCol)].value[1][0] = 1.0f;
        break;
      }
      case 1: {  // centres anywhere, some repeated, some not finite
        for (auto& row : g.cells) {
          for (ROF& f : row) {
            if (below(5) == 0) continue;
            f.lat = below(3) == 0 ? g.cells[0][0].lat : static_cast<float>(uniform(-10, 10));
            f.lon = below(3) == 0 ? g.cells[0][0].lon : static_cast<float>(uniform(-10, 10));
            if (below(40) == 0) f.lat = pick({kNaN, kInf, -kInf});
          }
        }
        break;
      }
      default:
        break;
    }
    return g;
  }

  // A routed cell's centre: on the grid's half-spacing lattice (ties), at
  // random over and beyond the grid, far away, or astride the seam.
  void randomQuery(const Grid& g, float& latSec, float& lonSec) {
    const float latLo = g.lat0 + std::min(0.0f, g.latRes * g.inRow);
    const float latHi = g.lat0 + std::max(0.0f, g.latRes * g.inRow);
    double lat = 0, lon = 0;
    switch (below(5)) {
      case 0:  // half-spacing lattice: dyadic spacings give exact ties
        lat = g.lat0 + 0.5 * g.latRes * below(2 * g.inRow + 1);
        lon = g.lon0 + 0.5 * g.lonRes * below(2 * g.inCol + 1);
        if (lon > 180) lon -= 360 * below(2);
        break;
      case 1:
        lat = uniform(latLo - 2, latHi + 2);
        lon = uniform(g.lon0 - 360, g.lon0 + 360);
        break;
      case 2:
        lat = uniform(-90, 90);
        lon = uniform(-180, 540);
        break;
      case 3:  // astride the seam, on quarter degrees (ties) or anywhere
        lat = uniform(latLo - 1, latHi + 1);
        lon = below(2) == 0 ? 180.0 + 0.25 * (below(17) - 8) : uniform(175, 185);
        if (below(2) == 0) lon -= 360;
        break;
      default:  // far away
        lat = uniform(-1e4, 1e4);
        lon = uniform(-1e4, 1e4);
        break;
    }
    latSec = static_cast<float>(lat * 3600.0);
    lonSec = static_cast<float>(lon * 3600.0);
  }

  // Queries `queries` centres of `grid`; returns the first disagreement.
  std::string compare(const Grid& g, int queries, long& compared) {
    const ForcingLocator locator(g.cells, g.inRow, g.inCol);
    std::int32_t hint = -1;
    for (int q = 0; q < queries; ++q) {
      float latSec, lonSec;
      randomQuery(g, latSec, lonSec);
      const ROF* scan = nearestForcingCell(latSec, lonSec, g.cells, g.inRow, g.inCol);
      const ROF* fresh = locator.nearest(latSec, lonSec);
      const ROF* hinted = locator.nearest(latSec, lonSec, hint);
      ++compared;
      if (scan != fresh || scan != hinted) {
        std::ostringstream out;
        out.precision(9);
        out << g.inRow << " x " << g.inCol << " grid, spacing " << g.lonRes << " x " << g.latRes
            << ", origin " << g.lon0 << ", " << g.lat0 << "; cell at " << latSec << ", " << lonSec
            << " arc-seconds: scan " << placeOf(g.cells, scan) << ", locator "
            << placeOf(g.cells, fresh) << ", hinted " << placeOf(g.cells, hinted);
        return out.str();
      }
    }
    return "";
  }
};

TEST_F(RandomGrids, LocatorAgreesWithTheScan) {
  long compared = 0;
  for (int k = 0; k < 600; ++k) {
    const Grid g = randomGrid(40);
    const std::string fault = compare(g, 300, compared);
    ASSERT_EQ(fault, "") << "grid " << k;
  }
  for (int k = 0; k < 6; ++k) {
    const Grid g = randomGrid(300);
    const std::string fault = compare(g, 400, compared);
    ASSERT_EQ(fault, "") << "large grid " << k;
  }
  EXPECT_EQ(compared, 600L * 300 + 6L * 400);
}

// Neighbouring routed cells along a row, as set-up walks them, each starting
// from its west neighbour's answer.
TEST_F(RandomGrids, HintsFromNeighboursAlongRows) {
  for (int k = 0; k < 100; ++k) {
    const Grid g = randomGrid(60);
    const ForcingLocator locator(g.cells, g.inRow, g.inCol);
    const double lat0 = g.lat0 - 1, lon0 = g.lon0 - 1;
    const double latSpan = std::abs(g.latRes) * g.inRow + 2,
                 lonSpan = std::abs(g.lonRes) * g.inCol + 2;
    for (int r = 0; r < 20; ++r) {
      std::int32_t hint = -1;
      const float latSec = static_cast<float>((lat0 + latSpan * r / 20) * 3600.0);
      for (int c = 0; c < 50; ++c) {
        const float lonSec = static_cast<float>((lon0 + lonSpan * c / 50) * 3600.0);
        ASSERT_EQ(locator.nearest(latSec, lonSec, hint),
                  nearestForcingCell(latSec, lonSec, g.cells, g.inRow, g.inCol))
            << "grid " << k << " at " << latSec << ", " << lonSec;
      }
    }
  }
}

}  // namespace
