// The gauge file: named points, one "name,lat,lon" line each.
#pragma once
#include <string>
#include <vector>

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
