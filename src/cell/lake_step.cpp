#include <cmath>

#include "cell/structure_water.h"

namespace kinflow {

double lakeRating(const StructureRule& lake, double storage) {
  const double h = storage / lake.area;
  return lake.weirCoefficient * lake.weirWidth * h * std::sqrt(h);
}

double lakeStorageAt(const StructureRule& lake, double outflow) {
  return lake.area * std::cbrt(std::pow(outflow / (lake.weirCoefficient * lake.weirWidth), 2.0));
}

StructureHour lakeHour(const StructureRule& lake, double storage, double inflow, double dt) {
  StructureHour hour;
  // A negative lateral inflow takes at most the water the lake holds.
  const double water = hourWater(storage, inflow, dt, hour);
  // g(S) = S + dt * Q(S) - water rises with S, from -water at 0 to dt * Q(water)
  // at water: one root in [0, water]. Newton steps kept in the bracket, halving
  // it where a step would leave it.
  double low = 0.0, high = water;
  double s = std::fmin(storage > 0.0 ? storage : 0.0, water);
  for (int i = 0; i < 200 && high - low > 0.0; ++i) {
    const double h = s / lake.area;
    const double g = s + dt * lake.weirCoefficient * lake.weirWidth * h * std::sqrt(h) - water;
    if (g == 0.0) break;
    if (g > 0.0)
      high = s;
    else
      low = s;
    const double slope =
        1.0 + dt * 1.5 * lake.weirCoefficient * lake.weirWidth * std::sqrt(h) / lake.area;
    double next = s - g / slope;
    if (!(next > low && next < high)) next = low + 0.5 * (high - low);
    if (next == s) break;
    s = next;
  }
  hour.storage = s;
  hour.outflow = (water - s) / dt;
  return hour;
}

}  // namespace kinflow
