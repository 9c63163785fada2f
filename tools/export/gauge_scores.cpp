#include "gauge_scores.h"

#include <cmath>
#include <limits>

namespace kinflow {

GaugeScores scoreSeries(const std::vector<double>& simulated, const std::vector<double>& observed) {
  GaugeScores s;
  double sumS = 0.0, sumO = 0.0;
  for (std::size_t i = 0; i < simulated.size() && i < observed.size(); ++i) {
    if (std::isnan(simulated[i]) || std::isnan(observed[i])) continue;
    ++s.days;
    sumS += simulated[i];
    sumO += observed[i];
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (s.days == 0) {
    s.nse = s.kge = s.r = s.beta = s.gamma = s.pbias = nan;
    return s;
  }
  const double meanS = sumS / s.days, meanO = sumO / s.days;
  // Deviations from the means, in a second pass: no cancellation of large sums.
  double sss = 0.0, soo = 0.0, sso = 0.0, sqErr = 0.0;
  for (std::size_t i = 0; i < simulated.size() && i < observed.size(); ++i) {
    if (std::isnan(simulated[i]) || std::isnan(observed[i])) continue;
    const double ds = simulated[i] - meanS, dO = observed[i] - meanO;
    sss += ds * ds;
    soo += dO * dO;
    sso += ds * dO;
    sqErr += (simulated[i] - observed[i]) * (simulated[i] - observed[i]);
  }
  const auto ratio = [nan](double a, double b) { return b != 0.0 ? a / b : nan; };
  s.nse = 1.0 - ratio(sqErr, soo);
  s.r = ratio(sso, std::sqrt(sss) * std::sqrt(soo));
  s.beta = ratio(meanS, meanO);
  // Standard deviations over the same count: it cancels in the ratio.
  s.gamma = ratio(ratio(std::sqrt(sss / s.days), meanS), ratio(std::sqrt(soo / s.days), meanO));
  s.kge = 1.0 - std::sqrt((s.r - 1.0) * (s.r - 1.0) + (s.beta - 1.0) * (s.beta - 1.0) +
                          (s.gamma - 1.0) * (s.gamma - 1.0));
  s.pbias = 100.0 * ratio(sumS - sumO, sumO);
  return s;
}

std::vector<double> dailyMeansOfHours(const std::vector<double>& hourly) {
  std::vector<double> days(hourly.size() / 24);
  for (std::size_t d = 0; d < days.size(); ++d) {
    double sum = 0.0;
    for (int h = 0; h < 24; ++h) sum += hourly[d * 24 + h];  // NaN spreads to the day
    days[d] = sum / 24.0;
  }
  return days;
}

}  // namespace kinflow
