// The steps every structure's hour shares: the water it holds, and (for a
// store with a capacity) the end of the hour with its spill.
#pragma once
#include "cell/structure_step.h"

namespace kinflow {

// The storage plus the hour's inflow; a negative inflow takes at most the
// water held, the rest is recorded as `hour.unmet`.
double hourWater(double storage, double inflow, double dt, StructureHour& hour);

// Ends the hour of a store that releases `made` (m3/s) from `water`: what
// would stay beyond `capacity` is spilled and counted in the outflow.
void endWithSpill(StructureHour& hour, double water, double made, double capacity, double dt);

}  // namespace kinflow
