// Placing a point on the river network: the nearest cell centre first, then
// the advanced cell (routed and selected) of largest flow accumulation within
// a radius. Shared by kinflow's gauges, kinflow-plot's --at and
// kinflow-export --gauges, so that all name the same cell for the same point.
#pragma once
#include <functional>

namespace kinflow {

// The cell whose centre (the simulator's own, see cellCentre) is
// nearest in latitude and in longitude (degrees); a point on the edge between
// two cells goes to the northern or eastern one. False for a point more than
// half a cell outside the grid.
bool nearestGridCell(int nRow, int nCol, float swLat, float swLon, int topoScale, double lat,
                     double lon, int& row, int& col);

struct SnapChoice {
  int row = -1;
  int col = -1;
  double distance = 0.0;  // from the nearest cell, in cells (centre to centre)
};

// Among the cells within `radius` cells (centre distance, Euclidean, in grid
// steps) of (row, col) that are advanced: the largest flowAcc; on a tie the
// nearer; then the northern (smaller row); then the western. `accumulation`
// gives a cell's flowAcc when it is advanced and a negative number when not.
// False when no advanced cell is in reach.
bool snapToRiver(int nRow, int nCol, int row, int col, int radius,
                 const std::function<long long(int row, int col)>& accumulation,
                 SnapChoice& choice);

// Upstream area, km2: flowAcc cells of the cell's width by 3 arc-seconds
// times topoScale (the model's 92.6886 m) north to south.
double upstreamAreaKm2(int flowAcc, float cellWidth, int topoScale);

}  // namespace kinflow
