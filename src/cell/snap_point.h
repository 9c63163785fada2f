// Placing a point on the river network: the nearest cell centre first, then
// the advanced cell (routed and selected) of largest flow accumulation within
// a radius. Shared by kinflow's gauges and kinflow-plot's --at, so that both
// name the same cell for the same point.
#pragma once
#include <functional>

#include "cell/Cell.h"

// The cell whose centre is nearest in latitude and in longitude (degrees); a
// point on the edge between two cells goes to the northern or eastern one.
// False for a point more than half a cell outside the grid.
bool nearestGridCell(const CellGrid& cellGrid, int topoScale, double lat, double lon, int& row,
                     int& col);

struct SnapChoice {
  int row = -1;
  int col = -1;
  double distance = 0.0;  // from the nearest cell, in cells (centre to centre)
};

// Among the cells within `radius` cells (centre distance, Euclidean, in grid
// steps) of (row, col) for which `advanced` holds: the largest flowAcc; on a
// tie the nearer; then the northern (smaller row); then the western. False
// when no such cell is in reach.
bool snapToRiver(const CellGrid& cellGrid, int row, int col, int radius,
                 const std::function<bool(const Cell&)>& advanced, SnapChoice& choice);

// Upstream area of a cell, km2: flowAcc cells of its width by 3 arc-seconds
// times topoScale (the model's 92.6886 m) north to south.
double upstreamAreaKm2(const Cell& cell, int topoScale);
