// The run phase: the span of months, each read, attached (first month),
// swept day by day (every level for one day, then the next day) and written
// as each day completes. The observers see every day once it is swept and
// written, and every month's start and end state.
#pragma once
#include <vector>

#include "engine/day_observer.h"
#include "forcing/ROF.h"
#include "run/cell_share.h"
#include "run/progress.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    const std::vector<DayObserver*>& observers = {});

// The same, with the reaches shared out among processes as `share` decides.
void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    CellShare& share, const std::vector<DayObserver*>& observers = {});
