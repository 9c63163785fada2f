// The case's river network as kinflow sets it up (./topoData and the river
// list), read silently, for the tools that place points on it.
#pragma once
#include <string>
#include <vector>

#include "cell/Cell.h"
#include "run/gauges.h"
#include "run/run_parameters.h"

// False with kinflow's own line in `error` when the rasters or the river
// list cannot be used.
bool loadCaseGrid(const RunParameters& params, CellGrid& cellGrid, std::vector<int>& riverList,
                  std::string& error);

// snapGauges on the loaded grid; false with the refusal's line in `error`.
bool snapPoints(const std::vector<GaugePoint>& points, const CellGrid& cellGrid, int topoScale,
                const std::vector<int>& riverList, int radius, const std::string& source,
                std::vector<PlacedGauge>& placed, std::string& error);
