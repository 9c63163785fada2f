#include <algorithm>
#include <cmath>

#include "cell/structure_step.h"

namespace kinflow {

StructureHour passedOn(const StructureHour& hour, double storage, double inflow, double capacity,
                       double dt, float& passed) {
  // The water there was to pass or keep, as the kind's step took it.
  const double water = std::max(0.0, storage + inflow * dt);
  float f = static_cast<float>(hour.outflow);
  if (f < 0.0f) f = 0.0f;
  // One or two steps of the last bit at most: the float is within half of one
  // of the exact outflow.
  for (int i = 0; i < 4 && water - static_cast<double>(f) * dt < 0.0 && f > 0.0f; ++i) {
    f = std::nextafter(f, 0.0f);
  }
  for (int i = 0; i < 4 && capacity > 0.0 && water - static_cast<double>(f) * dt > capacity; ++i) {
    f = std::nextafter(f, INFINITY);
  }
  StructureHour out = hour;
  out.outflow = static_cast<double>(f);
  out.storage =
      std::min(std::max(water - out.outflow * dt, 0.0), capacity > 0.0 ? capacity : INFINITY);
  out.spill = std::min(hour.spill, out.outflow);
  passed = f;
  return out;
}

}  // namespace kinflow
