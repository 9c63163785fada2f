// The gauge file: named points, one "name,lat,lon" line each.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kinflow {

struct GaugePoint {
  std::string name;
  double lat;  // degrees north
  double lon;  // degrees east
};

// The most gauges one run takes: each is a column of every hourly row of the
// month's series, held in memory for the month (4 bytes an hour).
inline constexpr std::size_t kMostGauges = 100000;

// A CSV file of "name,lat,lon" lines; a first line that names the columns is
// skipped, as are blank lines. Stops the run naming the file and line of the
// first fault (too few or too many fields, a number that is not one, an empty
// or repeated name, a quote or NUL byte in a name, more than kMostGauges
// gauges), when the file is not a regular file, and when there is no gauge.
std::vector<GaugePoint> readGaugeList(const std::string& path);

}  // namespace kinflow
