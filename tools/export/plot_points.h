// The cells of points given to kinflow-plot: snapped to the river network as
// kinflow snaps its gauges.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "results.h"

namespace kinflow {

// Snapped when the case's rasters are here, else the nearest cell; each
// choice is printed on standard error.
bool cellsAtPoints(const ResultSet& results, const std::vector<std::pair<double, double>>& points,
                   int radius, std::vector<GridCell>& cells, std::string& error);

}  // namespace kinflow
