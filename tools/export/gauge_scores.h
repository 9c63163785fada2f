// How well a simulated daily series follows an observed one: Nash-Sutcliffe
// efficiency, the Kling-Gupta efficiency of 2012 and its parts, and percent
// bias, over the days both series hold. NaN marks a missing day in either.
#pragma once
#include <vector>

namespace kinflow {

struct GaugeScores {
  int days = 0;        // days compared: both values present
  double nse = 0.0;    // 1 - sum (s-o)^2 / sum (o-mean o)^2
  double kge = 0.0;    // 1 - sqrt((r-1)^2 + (beta-1)^2 + (gamma-1)^2)
  double r = 0.0;      // Pearson correlation of s and o
  double beta = 0.0;   // mean s / mean o
  double gamma = 0.0;  // (sd s / mean s) / (sd o / mean o)
  double pbias = 0.0;  // 100 (sum s - sum o) / sum o: positive when the simulation is too high
};

// Scores of `simulated` against `observed`, day by day (same length). A
// score whose formula divides by zero (no day in common, an observed series
// without variation, a mean of zero) is NaN.
GaugeScores scoreSeries(const std::vector<double>& simulated, const std::vector<double>& observed);

// The daily means of hourly values (24 per day): a day with any hour missing
// (NaN) is itself missing.
std::vector<double> dailyMeansOfHours(const std::vector<double>& hourly);

}  // namespace kinflow
