// The shared terrain steps on grids small enough to work out by hand: a pit
// and a flat filled and drained, directions that weigh the true cell extents,
// accumulation, basin numbers and a refused loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "basins.h"
#include "depression_fill.h"
#include "flow_network.h"
#include "steepest_descent.h"

using namespace kinflow;

namespace {

using terrain::CellGeometry;
using terrain::GridShape;

GridShape shape(int rows, int cols) {
  GridShape g;
  g.rows = rows;
  g.cols = cols;
  return g;
}

// Codes of the 5 x 5 grids' edge cells: each points off the grid.
std::vector<std::int32_t> withEdgeCodes(const std::vector<std::int32_t>& interior3x3) {
  std::vector<std::int32_t> d = {8, 1, 1, 1, 2, 7, 0, 0, 0, 3, 7, 0, 0,
                                 0, 3, 7, 0, 0, 0, 3, 6, 5, 5, 5, 4};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) d[(r + 1) * 5 + c + 1] = interior3x3[r * 3 + c];
  }
  return d;
}

// A pit at the centre, its rim spilling south-east into the outlet at row 4,
// column 3; at 45°N a cell is about 0.71 times as wide as it is high.
const std::vector<float> kPitDem = {9, 9, 9, 9, 9, 9, 6, 6, 6, 9, 9, 6, 1,
                                    6, 9, 9, 6, 6, 3, 9, 9, 9, 9, 0, 9};

TEST(Terrain, PitIsFilledToItsSpillAndDrainsThroughIt) {
  std::vector<float> dem = kPitDem;
  const GridShape grid = shape(5, 5);
  terrain::fillDepressions(dem, grid);
  // Only the pit is lifted, just above the rim cell it spills over.
  for (int i = 0; i < 25; ++i) {
    if (i != 12) {
      EXPECT_EQ(dem[i], kPitDem[i]) << i;
    }
  }
  EXPECT_EQ(dem[12], 3.0f + 1e-3f);

  const auto dir = terrain::steepestDescent(dem, grid, CellGeometry::latLon(5, 45.02, 0.01));
  // The rim drains into the pit, the pit over the spill cell to the outlet.
  // Row 2, column 3 drops 2.999 m west or 3 m south: west is the steeper
  // because the cell is narrower than high. (3,2) goes diagonally to the outlet.
  EXPECT_EQ(dir, withEdgeCodes({4, 5, 6, 3, 4, 7, 2, 4, 5}));

  const terrain::FlowNetwork net = terrain::traceFlow(dir, grid);
  EXPECT_EQ(net.accumulation[12], 7);   // the pit: itself and six rim cells
  EXPECT_EQ(net.accumulation[18], 8);   // the spill cell
  EXPECT_EQ(net.accumulation[23], 10);  // the outlet: every interior cell and itself
  EXPECT_EQ(net.accumulation[0], 1);
}

TEST(Terrain, SquareCellsWeighOnlyTheDrop) {
  std::vector<float> dem = kPitDem;
  const GridShape grid = shape(5, 5);
  terrain::fillDepressions(dem, grid);
  // With square cells the 3 m drop south beats the 2.999 m drop west.
  const auto dir = terrain::steepestDescent(dem, grid, CellGeometry::square(5));
  EXPECT_EQ(dir[13], 5);
}

TEST(Terrain, FlatDrainsTowardsItsOutletWithoutLoops) {
  std::vector<float> dem = {9, 9, 9, 9, 9, 9, 5, 5, 5, 9, 9, 5, 5,
                            5, 9, 9, 5, 5, 5, 9, 9, 9, 1, 9, 9};
  const GridShape grid = shape(5, 5);
  terrain::fillDepressions(dem, grid);
  // The flood rises one step per row away from the outlet.
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(dem[3 * 5 + c], 5.0f);
    EXPECT_EQ(dem[2 * 5 + c], 5.0f + 1e-3f);
    EXPECT_EQ(dem[1 * 5 + c], (5.0f + 1e-3f) + 1e-3f);
  }
  const auto dir = terrain::steepestDescent(dem, grid, CellGeometry::latLon(5, 45.02, 0.01));
  EXPECT_EQ(dir, withEdgeCodes({5, 5, 5, 5, 5, 5, 4, 5, 6}));
  const terrain::FlowNetwork net = terrain::traceFlow(dir, grid);
  EXPECT_EQ(net.accumulation[16], 3);
  EXPECT_EQ(net.accumulation[17], 3);
  EXPECT_EQ(net.accumulation[18], 3);
  EXPECT_EQ(net.accumulation[22], 10);
}

TEST(Terrain, CellsWithoutDataAreWhereWaterLeaves) {
  // The middle of the west side has no data: the cell east of it is a seed
  // of the flood and, lower than its neighbours, drains into the gap.
  std::vector<float> dem = {9, 9, 9, 9, 9, 9, 4, 5, 6, 9, 0, 2, 5,
                            6, 9, 9, 4, 5, 6, 9, 9, 9, 9, 9, 9};
  GridShape grid = shape(5, 5);
  grid.valid.assign(25, 1);
  grid.valid[10] = 0;
  terrain::fillDepressions(dem, grid);
  const auto dir = terrain::steepestDescent(dem, grid, CellGeometry::square(5));
  EXPECT_EQ(dir[10], 0);
  EXPECT_EQ(dir[11], 7);  // into the gap
  const terrain::FlowNetwork net = terrain::traceFlow(dir, grid);
  EXPECT_EQ(net.down[11], -1);
  EXPECT_EQ(net.accumulation[10], 0);
  EXPECT_EQ(net.outlet[10], -1);
  EXPECT_EQ(net.outlet[12], 11);
  EXPECT_EQ(net.accumulation[11], 9);  // the whole interior
}

TEST(Terrain, AccumulationGrowsStrictlyDownstreamAndBasinsAreNumberedByArea) {
  // Every cell of a 6 x 7 ramp drains west; a divide after column 3 sends
  // the east part east. Rows are the basins; the lower rows lie further
  // south, so at 60°N their cells are a little larger.
  const int rows = 6, cols = 7;
  std::vector<std::int32_t> dir(rows * cols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) dir[r * cols + c] = c <= 3 ? 7 : 3;
  }
  const GridShape grid = shape(rows, cols);
  const terrain::FlowNetwork net = terrain::traceFlow(dir, grid);
  for (int i = 0; i < rows * cols; ++i) {
    if (net.down[i] >= 0) {
      EXPECT_GT(net.accumulation[net.down[i]], net.accumulation[i]) << i;
    }
  }
  std::vector<std::uint8_t> counts(rows * cols, 0);
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 1; c < cols - 1; ++c) counts[r * cols + c] = 1;
  }
  const terrain::Basins b =
      terrain::numberBasins(net, grid, CellGeometry::latLon(rows, 60.0, 0.5), counts);
  // Rows 0 and 5 hold no interior cell: their basins get no number. The
  // west basins (4 cells) come first, southern (larger) rows first.
  ASSERT_EQ(b.list.size(), 8u);
  const int expectedOutlets[8] = {4 * cols,     3 * cols,     2 * cols,     1 * cols,
                                  4 * cols + 6, 3 * cols + 6, 2 * cols + 6, 1 * cols + 6};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(b.list[k].number, k + 1);
    EXPECT_EQ(b.list[k].outlet, expectedOutlets[k]) << k;
    EXPECT_EQ(b.list[k].cells, k < 4 ? 4 : 3) << k;
  }
  EXPECT_GT(b.list[0].area, b.list[1].area);
  // Every cell of a numbered basin, edge cells included, carries its number.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int expected = r == 0 || r == rows - 1 ? 0 : (c <= 3 ? 5 - r : 9 - r);
      EXPECT_EQ(b.number[r * cols + c], expected) << r << "," << c;
    }
  }
}

TEST(Terrain, LoopIsRefusedNamingOneOfItsCells) {
  // Row 1: columns 1 and 2 point at each other; column 3 drains into them.
  std::vector<std::int32_t> dir = {0, 0, 0, 0, 0, 0, 3, 7, 7, 0, 0, 0, 0, 0, 0};
  try {
    terrain::traceFlow(dir, shape(3, 5));
    FAIL() << "a loop was accepted";
  } catch (const terrain::FlowLoop& refusal) {
    const std::string line = refusal.what();
    EXPECT_TRUE(refusal.cell == 6 || refusal.cell == 7) << refusal.cell;
    EXPECT_TRUE(line == "flow directions loop through the cell at row 1, column 1" ||
                line == "flow directions loop through the cell at row 1, column 2")
        << line;
  }
}

}  // namespace
