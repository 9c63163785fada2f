// A month's peak map as a GeoTIFF that GIS places on the globe: EPSG:4326,
// north-up, cells of param.dat's grid, nodata -9999.
#pragma once
#include <string>

#include "results.h"

namespace kinflow {

// Writes the peak map of month `m` (see monthPeak) to `path`, committed as
// safe_files commits outputs; false with one line in `error` when the month
// cannot be read or GDAL fails, a Refusal when the file cannot be written.
bool writePeakGeotiff(const ResultSet& results, const ResultMonth& m, const std::string& path,
                      std::string& error);

}  // namespace kinflow
