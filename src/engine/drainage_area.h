// The area whose water passes through each advanced reach: its own cell
// (west-east width times the north-south extent) plus every advanced reach
// upstream of it. Slots ascend with flowAcc, so upstream slots come first
// and one pass in slot order sums them.
#pragma once
#include <vector>

#include "engine/reach_store.h"

namespace kinflow {

// Square metres per advanced slot; `cellHeight` is the north-south extent of
// a cell, trueCellExtent(topoScale).
std::vector<double> drainageAreas(const ReachStore& store, double cellHeight);

}  // namespace kinflow
