#include <algorithm>
#include <cmath>

#include "cell/structure_water.h"

namespace kinflow {

StructureHour releaseHour(const StructureRule& store, double storage, double inflow, double release,
                          double dt) {
  StructureHour hour;
  const double water = hourWater(storage, inflow, dt, hour);
  const double made = std::min(release, water / dt);
  hour.shortfall = release - made;
  endWithSpill(hour, water, made, store.capacity, dt);
  return hour;
}

}  // namespace kinflow
