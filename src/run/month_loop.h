// The run phase: the span of months, each read, attached (first month),
// swept day by day (every level for one day, then the next day) and written
// as each day completes. The observers see every day once it is swept and
// written, and every month's start and end state.
#pragma once
#include <functional>
#include <vector>

#include "engine/day_observer.h"
#include "forcing/ROF.h"
#include "run/cell_share.h"
#include "run/progress.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

// What the sweep needs of a month beyond its forcing (a regulated river's
// releases and point flows), set before its first day, spin-up months too.
using MonthInputs = std::function<void(ReachStore& store, int year, int month)>;

void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    const std::vector<DayObserver*>& observers = {},
                    const MonthInputs& monthInputs = {});

// The same, with the reaches shared out among processes as `share` decides.
void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    CellShare& share, const std::vector<DayObserver*>& observers = {},
                    const MonthInputs& monthInputs = {});
