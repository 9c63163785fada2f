#include "cell/reach_storage.h"

#include <cmath>

#include "cell/reach.h"

namespace kinflow {

double reachStorage(const double* q, int spaceSteps, double dx, double alphaRoot) {
  const double exponent = 1.0 / kPowerM;
  double area = 0.0;
  for (int j = 1; j <= spaceSteps; ++j) area += std::pow(q[j], exponent) / alphaRoot;
  return area * dx;
}

}  // namespace kinflow
