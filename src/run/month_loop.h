// The run phase: the span of months, each read, attached (first month),
// swept level by level in parallel and written.
#pragma once
#include <vector>

#include "cell/Cell.h"
#include "forcing/ROF.h"
#include "run/day_observer.h"
#include "run/progress.h"
#include "run/run_parameters.h"

void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    CellGrid& cellGrid, ForcingGrid& forcingGrid,
                    const std::vector<int>& basinList, Progress& progress,
                    const std::vector<DayObserver*>& observers = {});
