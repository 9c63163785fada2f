// Gauges: named points whose hourly discharge is written every month to
// ./output/YYYYMM_gauges.csv, one row per hour and one column per gauge.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cell/snap_point.h"
#include "engine/day_observer.h"
#include "run/river_grid.h"
#include "run/run_parameters.h"

struct GaugePoint {
  std::string name;
  double lat;  // degrees north
  double lon;  // degrees east
};

// A CSV file of "name,lat,lon" lines; a first line that names the columns is
// skipped, as are blank lines. Stops the run naming the file and line of the
// first fault (too few or too many fields, a number that is not one, an empty
// or repeated name, a quote in a name) and when there is no gauge.
std::vector<GaugePoint> readGaugeList(const std::string& path);

struct PlacedGauge {
  GaugePoint point;
  SnapChoice choice;  // the river cell
  int flowAcc;
  int riverNum;
  double lat;         // the river cell's centre, degrees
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

// "Gauge NAME: row R, column C (lat, lon), D cells from the point, river N,
// upstream area A km2".
std::string placementLine(const PlacedGauge& gauge);

// Reads the river grid, snaps, and prints one placement line per gauge.
std::vector<PlacedGauge> placeGauges(const std::vector<GaugePoint>& points,
                                     const RunParameters& params, const std::vector<int>& riverList,
                                     int radius, const std::string& path);

std::string gaugeSeriesName(int year, int month);  // ./output/YYYYMM_gauges.csv

// Collects the month's hours of every gauge and writes the month's file,
// under a temporary name renamed once complete.
class GaugeSeries : public DayObserver {
 public:
  // Each gauge's cell is looked up in the store's index grid; every one is
  // an advanced cell (placeGauges chose it so).
  GaugeSeries(std::vector<PlacedGauge> gauges, const ReachStore& store);
  void monthStarts(const ReachStore& store, int year, int month) override;
  void dayDone(const ReachStore& store, int day) override;
  void monthDone(const ReachStore& store, int year, int month) override;

 private:
  std::vector<PlacedGauge> gauges_;
  std::vector<std::uint32_t> slots_;  // the store slot of each gauge
  std::vector<float> hours_;  // [day-1][hour][gauge]
};
