// The steady start: every advanced reach at the discharge its upstream area
// gives at the first month's mean runoff, so that the network neither fills
// nor drains at the first hour. The accumulation is drainageAreas' (one pass
// in slot order, upstream slots first), with each cell's area weighted by its
// own forcing cell's mean rate.
#pragma once
#include <vector>

#include "engine/reach_store.h"

namespace kinflow {

// The mean rate (mm/hr) of days 1..days of a forcing cell, summed in day and
// hour order.
double monthMeanRate(const ROF& cell, int days);

// Per advanced slot, m3/s: the steady outflow, the reach's own cell at the
// mean rate of its forcing cell over days 1..days (the runoff over its
// north-south extent, trueCellExtent(topoScale), and its width, as the lateral
// inflow takes it) plus the outflows of the advanced reaches upstream; 0
// where a mean withdrawal would make it negative.
// Every advanced reach has its forcing cell attached.
std::vector<double> steadyOutflows(const ReachStore& store, int days, int topoScale);

// Puts every advanced reach's profile at that steady state: from the sum of
// its upstream outflows at node 0 to its own outflow at node spaceSteps,
// linear between, as the initial profile is built. Routed cells that no level
// advances keep their profiles.
void setSteadyProfiles(ReachStore& store, int days, int topoScale);

}  // namespace kinflow
