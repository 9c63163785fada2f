// The kinematic-wave hour written out literally, term by term and power by
// power, with a scratch array of sub-step outflows: the reference that the
// optimised step must match bit for bit, and the benchmark's baseline.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "reference/Cell.h"

using namespace kinflow;

inline void literalCalculate(Cell& cell, int day, int hour, int subSteps) {
  std::vector<float> scratch(subSteps);
  const int N = cell.spaceSteps;
  const double dt = cell.timeStep;
  const double dx = cell.dx;
  const double theta = cell.weight;
  const double q = cell.mQln;
  const double m = cell.powerM;
  const double alpha = cell.alpha;
  for (int i = 0; i < subSteps; ++i) {
    double sum = 0.0;
    for (int k = 0; k < cell.upstreamCount; ++k) {
      sum += static_cast<double>(cell.upstream[k]->hourlyFlow[day - 1][hour - 1]);
    }
    cell.qNext[0] = sum;
    for (int j = 1; j <= N; ++j) {
      const double Q1 = cell.qCurrent[j - 1];
      const double Q2 = cell.qCurrent[j];
      const double Q3 = cell.qNext[j - 1];
      const double E = std::max(Q2, q * dx + 0.5 * (Q1 + Q3));
      const double p = (m - 1) / m;
      const double c = (((std::pow(Q1, p) + std::pow(E, p)) * m) * std::pow(alpha, 1 / m)) * 0.5;
      const double numerator =
          ((dt / dx * Q3 + q * dt) * theta - (((Q2 - Q1) / dx - q) * dt) * (1 - theta)) * c + Q2;
      const double denominator = ((c * dt) * theta) / dx + 1;
      cell.qNext[j] = numerator / denominator;
      if (cell.qNext[j] < 0) cell.qNext[j] = 0;
    }
    scratch[i] = static_cast<float>(cell.qNext[N]);
    for (int j = 0; j <= N; ++j) cell.qCurrent[j] = cell.qNext[j];
  }
  float total = 0.0f;
  for (float v : scratch) total += v;
  cell.hourlyFlow[day - 1][hour - 1] = total / static_cast<float>(subSteps);
}
