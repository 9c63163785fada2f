// Reading back the hourly gauge series kinflow --gauges writes:
// ./output/YYYYMM_gauges.csv, a "time,NAME,..." header and one line per hour.
#pragma once
#include <string>
#include <vector>

#include "results.h"

namespace kinflow {

// The series file of a month as kinflow writes it: ./output/YYYYMM_gauges.csv.
std::string gaugeCsvPath(const ResultSet& results, const ResultMonth& m);

// Reads every chosen month's series and checks that it holds every hour of
// the month and the gauges `names` in order; an empty `names` is filled from
// the first month's header, which every later month must repeat. False with
// one line in `error` otherwise. `givenFile`: the names came from a gauge file.
bool readGaugeCsvs(const ResultSet& results, std::vector<std::string>& names, bool givenFile,
                   std::vector<float>& values /* [hour][gauge] */, std::string& error);

}  // namespace kinflow
