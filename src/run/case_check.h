// kinflow --check: everything a run checks before and between its months,
// every month's forcing file included, then a summary of the case. Computes
// no discharge and writes no file.
#pragma once
#include <vector>

#include "forcing/ROF.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

namespace kinflow {

// Takes the routed cells as set-up loaded them. Returns 0 when the case can run; stops
// with one line (exit status 1) otherwise, after a line for every forcing
// file that cannot be used.
int checkCase(const RunParameters& params, const std::vector<int>& riverList, LoadedReaches& loaded,
              ForcingGrid& forcingGrid);

}  // namespace kinflow
