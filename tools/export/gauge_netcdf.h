// The gauge series of a run (./output/YYYYMM_gauges.csv of every chosen
// month) as one CF-1.8 discrete-sampling-geometry NetCDF file, featureType
// timeSeries, orthogonal multidimensional representation: discharge(station,
// time), hourly, time at the middle of each hour with its bounds.
#pragma once
#include <string>
#include <vector>

#include "gauge_series.h"
#include "results.h"
#include "case/gauge_placement.h"

namespace kinflow {

// Reads every month's series and checks that it holds the gauges in order
// and every hour of the month; false with one line in `error` otherwise.
bool readGaugeSeries(const ResultSet& results, const std::vector<PlacedGauge>& gauges,
                     std::vector<float>& values /* [hour][gauge] */, std::string& error);

bool writeGaugeNetcdf(const ResultSet& results, const std::vector<PlacedGauge>& gauges,
                      const std::vector<float>& values, const std::string& path,
                      std::string& error);

}  // namespace kinflow
