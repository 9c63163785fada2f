// Gauges placed on the river: each point snapped to a simulated river cell
// of the case's grid.
#pragma once
#include <string>
#include <vector>

#include "case/gauge_list.h"
#include "case/river_grid.h"
#include "case/run_parameters.h"
#include "cell/snap_point.h"

namespace kinflow {

struct PlacedGauge {
  GaugePoint point;
  SnapChoice choice;  // the river cell
  int flowAcc;
  int riverNum;
  double lat;  // the river cell's centre, degrees
  double lon;
  double upstreamKm2;
};

// Snaps every gauge (see snapToRiver) to an advanced cell of the selected
// rivers: routed, listed and with flowAcc > 0. Stops the run (a Refusal) on a
// gauge outside the grid or with no advanced cell within `radius` cells;
// `path` names where the points came from; empty, the points are named by
// their coordinates alone.
std::vector<PlacedGauge> snapGauges(const std::vector<GaugePoint>& points, const RiverGrid& grid,
                                    const RunParameters& params, const std::vector<int>& riverList,
                                    int radius, const std::string& path);

// One point snapped as snapGauges snaps a gauge; with upstreamKm2 above 0,
// to the advanced cell within `radius` whose upstream area is nearest it
// instead (ties: the nearer, then the northern, then the western).
// `rivers`: the selected rivers, ascending; `what` starts the refusal.
PlacedGauge snapPoint(const GaugePoint& point, double upstreamKm2, const RiverGrid& grid,
                      const RunParameters& params, const std::vector<int>& rivers, int radius,
                      const std::string& what);

// v with `digits` decimals, as printf's "%.*f": fixedText(2.5, 2) is "2.50".
std::string fixedText(double v, int digits);

// "35.100000, 138.200000".
std::string pointText(double lat, double lon);

// "Gauge NAME: row R, column C (lat, lon), D cells from the point, river N,
// upstream area A km2".
std::string placementLine(const PlacedGauge& gauge);

// Reads the river grid, snaps, and prints one placement line per gauge.
std::vector<PlacedGauge> placeGauges(const std::vector<GaugePoint>& points,
                                     const RunParameters& params, const std::vector<int>& riverList,
                                     int radius, const std::string& path);

}  // namespace kinflow
