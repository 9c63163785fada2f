// A month's peak map: each cell's largest daily maximum discharge.
#pragma once
#include <string>
#include <vector>

#include "results.h"

namespace kinflow {

// "YYYYMM" or "YYYY-MM" as a month (its days left 0: the run's calendar
// gives them); false when it is neither.
bool parseMonthArgument(const std::string& s, ResultMonth& m);

// The peak of every cell of month `m`, in raster order (southernmost row
// first); cells never simulated hold kFillValue. False with one line in
// `error` when the raster is missing, of the wrong size, unreadable, or holds
// a value that is not finite.
bool monthPeak(const ResultSet& results, const ResultMonth& m, std::vector<float>& peak,
               std::string& error);

}  // namespace kinflow
