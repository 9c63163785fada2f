// The run phase: the span of months, each read, attached (first month),
// swept level by level in parallel and written.
#pragma once
#include <vector>

#include "cell/Cell.h"
#include "forcing/ROF.h"
#include "run/cell_share.h"
#include "run/progress.h"
#include "run/run_parameters.h"

void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    CellGrid& cellGrid, ForcingGrid& forcingGrid,
                    const std::vector<int>& basinList, Progress& progress);

// The same, with the cells shared out among processes as `share` decides.
void simulateMonths(const RunParameters& params, const std::vector<int>& riverList,
                    CellGrid& cellGrid, ForcingGrid& forcingGrid,
                    const std::vector<int>& basinList, Progress& progress, CellShare& share);
