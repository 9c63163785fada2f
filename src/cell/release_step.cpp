#include <algorithm>
#include <cmath>

#include "cell/structure_step.h"

StructureHour releaseHour(const StructureRule& store, double storage, double inflow,
                          double release, double dt) {
  StructureHour hour;
  double water = storage + inflow * dt;
  if (water < 0.0) {
    hour.unmet = -water / dt;
    water = 0.0;
  }
  const double made = std::min(release, water / dt);
  hour.shortfall = release - made;
  double end = water - made * dt;
  if (end > store.capacity) {
    hour.spill = (end - store.capacity) / dt;
    end = store.capacity;
  }
  hour.storage = end;
  hour.outflow = made + hour.spill;
  return hour;
}
