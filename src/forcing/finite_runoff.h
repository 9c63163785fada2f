// A runoff rate that is not a finite number (NaN, an infinity) would run
// through the reaches into every later result; the forcing cells that feed
// simulated cells are checked as each month is read.
#pragma once
#include <string>
#include <vector>

#include "forcing/ROF.h"

// Stops the run at the first value of days 1..days, in file order (day,
// hour, row, column), of the given forcing cells that is not finite, naming
// `fileName`, the day, the hour and the forcing cell.
void refuseNonFiniteRunoff(const std::vector<const ROF*>& forcingCells, int days,
                           const std::string& fileName);
