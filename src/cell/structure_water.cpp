#include "cell/structure_water.h"

namespace kinflow {

double hourWater(double storage, double inflow, double dt, StructureHour& hour) {
  double water = storage + inflow * dt;
  if (water < 0.0) {
    hour.unmet = -water / dt;
    water = 0.0;
  }
  return water;
}

void endWithSpill(StructureHour& hour, double water, double made, double capacity, double dt) {
  double end = water - made * dt;
  if (end > capacity) {
    hour.spill = (end - capacity) / dt;
    end = capacity;
  }
  hour.storage = end;
  hour.outflow = made + hour.spill;
}

}  // namespace kinflow
