// A month's peak map as a GeoTIFF that GIS places on the globe: EPSG:4326,
// north-up, cells of param.dat's grid, nodata -9999.
#pragma once
#include <string>

#include "results.h"

// Writes the peak map of month `m` (see monthPeak) to `path` through a fresh
// temporary file; false with one line in `error`.
bool writePeakGeotiff(const ResultSet& results, const ResultMonth& m, const std::string& path, std::string& error);
