// Placement of cells and the D8 flow network on tiny hand-made grids.
#include <gtest/gtest.h>

#include <cmath>

#include "case/forcing_grid.h"
#include "reference/Cell.h"

using namespace kinflow;

namespace {

// Each cell is placed with setElevation and then cleared with setNULL. As SetNullClearsLinksOnly
// shows, that leaves no forcing, downstream or upstream links and a flowDir of 10, a code that
// links nowhere. Every test can then set only the codes it needs.
CellGrid makeGrid(int nRow, int nCol, float swLat = 35.0f, float swLon = 138.0f, int ts = 10) {
  CellGrid grid;
  for (int r = 0; r < nRow; ++r) grid.emplace_back(nCol);
  for (int r = 0; r < nRow; ++r) {
    for (int c = 0; c < nCol; ++c) {
      grid[r][c].setElevation(r, c, nRow, nCol, swLat, swLon, ts, 100.0f);
      grid[r][c].setNULL();
    }
  }
  return grid;
}

TEST(CellPlacement, CentresAndWidthsFollowTheWorkedValues) {
  Cell cell{};
  // Column 0 sits 15 arc-seconds east of the west edge, so with ts 10 a cell spans 30 arc-seconds.
  // Row 0 of 100 rows is then centred at 126000 + 100 x 30 - 15 = 128985 arc-seconds.
  cell.setElevation(0, 0, 100, 100, 35.0f, 138.0f, 10, 12.5f);
  EXPECT_EQ(cell.latSec, 128985.0f);  // half a cell below the north edge
  EXPECT_EQ(cell.lonSec, 138.0f * 3600.0f + 15.0f);
  EXPECT_EQ(cell.elevation, 12.5f);

  // Centre at 60 degrees: cos(60 * 3.14 / 180) is 0.50046, not 0.5.
  Cell north{};
  // The south-west corner is 15 arc-seconds below 60 degrees, so the one row's centre is exactly
  // 216000 arc-seconds. Its width is 926.886 x 0.50046, about 463.869.
  north.setElevation(0, 0, 1, 1, 59.99583333f, 0.0f, 10, 0.0f);
  EXPECT_EQ(north.latSec, 216000.0f);
  EXPECT_NEAR(north.cellWidth, 463.86905f, 1e-4);

  Cell equator{};
  // A centre at latitude 0 has a cosine of exactly 1, so the width is the single-precision product
  // 10 x 92.6886f itself.
  equator.setElevation(0, 0, 1, 1, -15.0f / 3600.0f, 0.0f, 10, 0.0f);
  EXPECT_EQ(equator.cellWidth, 926.885986328125f);
}

TEST(CellPlacement, WidthIsScaleTimesConstantThenTimesCosine) {
  // (ts * 92.6886f) * cosine, single precision, for many latitudes.
  for (int row = 0; row < 200; ++row) {
    Cell cell{};
    cell.setElevation(row, 3, 200, 10, 30.0f, 130.0f, 7, 0.0f);
    const float cosine = static_cast<float>(std::cos(cell.latSec / 3600.0 / 180.0 * 3.14));
    // The equality is exact, so the order matters: the scale is multiplied in float first and only
    // then by the float cosine. Another grouping could round to a different last bit.
    const float scaled = 7.0f * 92.6886f;
    EXPECT_EQ(cell.cellWidth, scaled * cosine) << "row " << row;
  }
}

TEST(CellPlacement, BorderCellsAreMarked) {
  struct Case {
    int nRow, nCol;
    int interiorCount;
  };
  for (const Case& k :
       {Case{1, 5, 0}, Case{2, 5, 0}, Case{5, 1, 0}, Case{5, 2, 0}, Case{3, 3, 1}, Case{4, 5, 6}}) {
    CellGrid grid = makeGrid(k.nRow, k.nCol);
    int interior = 0;
    for (int r = 0; r < k.nRow; ++r) {
      for (int c = 0; c < k.nCol; ++c) {
        const bool border = r == 0 || c == 0 || r == k.nRow - 1 || c == k.nCol - 1;
        EXPECT_EQ(grid[r][c].interior, border ? -1 : 1);
        interior += grid[r][c].interior > 0;
      }
    }
    EXPECT_EQ(interior, k.interiorCount) << k.nRow << " x " << k.nCol;
  }
}

TEST(CellPlacement, SetNullClearsLinksOnly) {
  Cell other{};
  Cell cell{};
  cell.setElevation(2, 3, 10, 10, 35.0f, 138.0f, 10, 42.0f);
  const float latSec = cell.latSec;
  const float lonSec = cell.lonSec;
  // The pointer is only compared after the clear, never followed, so any non-null address shows
  // whether setNULL reset it.
  cell.forcing = reinterpret_cast<ROF*>(&other);
  cell.downstream = &other;
  cell.upstream[3] = &other;
  cell.setNULL();
  EXPECT_EQ(cell.flowDir, 10);
  EXPECT_EQ(cell.forcing, nullptr);
  EXPECT_EQ(cell.downstream, nullptr);
  for (Cell* slot : cell.upstream) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(cell.latSec, latSec);
  EXPECT_EQ(cell.lonSec, lonSec);
  EXPECT_EQ(cell.elevation, 42.0f);
  EXPECT_EQ(cell.interior, 1);
  EXPECT_GT(cell.cellWidth, 0.0f);
}

TEST(FlowNetwork, EveryD8CodeLinksItsNeighbour) {
  struct Case {
    int code;
    int row, col;  // expected downstream, -1 for none
  };
  // The table shows codes 1 to 8 going clockwise from north: 1 north, 3 east, 5 south, 7 west.
  // Codes 0, 9, 10 and -1 give no link.
  const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 1, 2},   {4, 2, 2},   {5, 2, 1},    {6, 2, 0},
                        {7, 1, 0}, {8, 0, 0}, {0, -1, -1}, {9, -1, -1}, {10, -1, -1}, {-1, -1, -1}};
  for (const Case& k : cases) {
    // A fresh grid for each code keeps a link from the previous case from showing through.
    CellGrid grid = makeGrid(3, 3);
    grid[1][1].flowDir = k.code;
    grid[1][1].setDownStreamGrid(1, 1, grid);
    if (k.row < 0) {
      EXPECT_EQ(grid[1][1].downstream, nullptr) << "code " << k.code;
    } else {
      EXPECT_EQ(grid[1][1].downstream, &grid[k.row][k.col]) << "code " << k.code;
    }
  }
}

TEST(FlowNetwork, BorderCellPointingOffTheGridGetsNoLink) {
  CellGrid grid = makeGrid(3, 3);
  grid[0][0].flowDir = 8;
  grid[0][0].setDownStreamGrid(0, 0, grid);
  EXPECT_EQ(grid[0][0].downstream, nullptr);
  grid[2][2].flowDir = 3;
  grid[2][2].setDownStreamGrid(2, 2, grid);
  EXPECT_EQ(grid[2][2].downstream, nullptr);
}

// An outlet in the middle of a 5 x 5 grid with all eight neighbours draining
// into it: all eight register, in row-major scan order.
TEST(FlowNetwork, OutletTakesAllEightNeighboursInScanOrder) {
  CellGrid grid = makeGrid(5, 5);
  // Each ring cell gets the code that points at the centre. The centre itself gets 0, so it links
  // nowhere.
  const int toCentre[3][3] = {{4, 5, 6}, {3, 0, 7}, {2, 1, 8}};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      Cell& cell = grid[r][c];
      // The cells are on river 1 because linkFlowNetwork registers only routed cells, as the next
      // test shows.
      cell.riverNum = 1;
      cell.flowAcc = 1;
      const bool ring = r >= 1 && r <= 3 && c >= 1 && c <= 3;
      cell.flowDir = ring ? toCentre[r - 1][c - 1] : 0;
      cell.setDownStreamGrid(r, c, grid);
    }
  }
  // Registration runs after every cell's setDownStreamGrid, because it builds the upstream slots
  // from those downstream links.
  linkFlowNetwork(grid);
  const Cell& outlet = grid[2][2];
  EXPECT_EQ(outlet.upstreamCount, 8);
  const Cell* expected[8] = {&grid[1][1], &grid[1][2], &grid[1][3], &grid[2][1],
                             &grid[2][3], &grid[3][1], &grid[3][2], &grid[3][3]};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(outlet.upstream[k], expected[k]) << "slot " << k;
  EXPECT_EQ(grid[1][1].upstreamCount, 0);
}

// Border cells and cells on no river never register; a border cell still
// receives routed cells draining into it.
TEST(FlowNetwork, OnlyRoutedCellsRegister) {
  CellGrid grid = makeGrid(4, 4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      grid[r][c].riverNum = 1;
      grid[r][c].flowDir = 5;  // south
    }
  }
  // Because of this, the loop below skips its setDownStreamGrid, so it keeps the null link left by
  // setNULL.
  grid[1][2].riverNum = 0;  // on no river
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (grid[r][c].riverNum > 0) grid[r][c].setDownStreamGrid(r, c, grid);
    }
  }
  linkFlowNetwork(grid);
  EXPECT_EQ(grid[2][1].upstreamCount, 1);  // from (1,1)
  EXPECT_EQ(grid[2][1].upstream[0], &grid[1][1]);
  EXPECT_EQ(grid[1][1].upstreamCount, 0);          // (0,1) is a border cell
  EXPECT_EQ(grid[2][2].upstreamCount, 0);          // (1,2) is on no river
  EXPECT_EQ(grid[3][1].upstream[0], &grid[2][1]);  // border cell receives
}

}  // namespace
