#include "cell/reach_storage.h"

#include <cmath>

double reachStorage(const Cell& cell) {
  const double exponent = 1.0 / cell.powerM;
  double area = 0.0;
  for (int j = 1; j <= cell.spaceSteps; ++j) area += std::pow(cell.qCurrent[j] / cell.alpha, exponent);
  return area * cell.dx;
}
