// Which forcing cells feed the simulated cells, and what they may hold: the
// run and --check find them the same way, so they refuse the same values.
#pragma once
#include <vector>

#include "case/run_parameters.h"
#include "engine/reach_store.h"
#include "forcing/ROF.h"

namespace kinflow {

// Every routed cell is attached once, to the forcing cell nearest to it among
// those with data at day 1, hour 0 of the first month; stops the run when a
// routed cell finds none.
void attachForcingCells(const RunParameters& p, ReachStore& store, const ForcingGrid& forcingGrid,
                        int year, int month);

// The forcing cells that feed simulated cells, each once.
std::vector<const ROF*> forcingCellsInUse(const ReachStore& store);

// The largest rate the run routes: beyond it the discharge of the largest
// drainage area overflows single precision.
double largestRoutedRate(const RunParameters& p, const ReachStore& store);

}  // namespace kinflow
