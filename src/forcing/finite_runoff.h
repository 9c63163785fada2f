// Runoff the reaches can take. A rate that is not a finite number (NaN, an
// infinity) or a missing-value marker (below -999) would run through the
// reaches into every later result, and a rate so large that the discharge it
// carries overflows single precision spoils the month's results; the forcing
// cells that feed simulated cells are checked as each month is read, and by
// --check for every month before any is computed.
#pragma once
#include <string>
#include <vector>

#include "forcing/ROF.h"

namespace kinflow {

// The largest rate (mm/hr) whose discharge, fallen on the largest drainage
// area of the run (square metres), keeps the results in single precision
// with a wide margin; infinite when there is no area.
double largestCarriedRate(double largestDrainageArea);

// The line refusing the first value of days 1..days, in file order (day,
// hour, row, column), of the given forcing cells that is not finite, is
// below -999, or is above `largestRate`, naming `fileName`, the day, the hour
// and the forcing cell; "" when every value can be routed.
std::string unusableRunoffLine(const std::vector<const ROF*>& forcingCells, int days,
                               double largestRate, const std::string& fileName);

// Stops the run with that line, if there is one.
void refuseUnusableRunoff(const std::vector<const ROF*>& forcingCells, int days, double largestRate,
                          const std::string& fileName);

}  // namespace kinflow
