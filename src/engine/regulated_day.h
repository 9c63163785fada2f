// A day of the cells a regulated river changes: a structure's storage hour
// by hour in place of its reach, and the point flows added to a cell's
// hourly outflow once its day is done.
#pragma once
#include <cstdint>

#include "engine/reach_store.h"

namespace kinflow {

// The structure's day: each hour its inflow (its upstream cells' outflow, in
// the order of the upstream list, plus its own lateral inflow over its
// length) through the step of its kind; its outflow becomes the cell's hour.
// `hours`: the day's hours by slot (the store's, or a sweep's second day).
void advanceStructureDay(const ReachStore& store, float* hours, RegulatedStructure& structure,
                         int day, int topoScale);

// The point's flow added to its cell's hours of `day` (already swept): an
// abstraction takes at most the hour's outflow, the rest is its shortfall.
void applyPointFlow(float* hours, PointFlow& point, int day);

// Index of the structure on `slot`, or -1.
int structureOn(const Regulation& regulation, std::uint32_t slot);

}  // namespace kinflow
