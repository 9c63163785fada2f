// The forcing grid param.dat describes, before any month is read.
#pragma once
#include "case/run_parameters.h"
#include "forcing/ROF.h"

namespace kinflow {

// Forcing cells, value-initialised, with their coordinates; a grid too large
// for memory stops the run with one line.
void allocateForcingGrid(const RunParameters& params, ForcingGrid& forcingGrid);

}  // namespace kinflow
