#include "map_axes.h"

#include <cmath>
#include <cstdio>

namespace kinflow {

std::string degreeLabel(double value, char positive, char negative) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", std::fabs(value));
  std::string label = buf;
  label += "°";
  if (std::fabs(value) >= 5e-7) label += value < 0 ? negative : positive;
  return label;
}

std::string degreeTics(double lo, double hi, char positive, char negative) {
  // Steps of 1, 2 and 5 times a power of ten.
  const double span = hi - lo;
  double step = std::pow(10.0, std::floor(std::log10(span / 4.0)));
  for (double f : {2.0, 5.0, 10.0}) {
    if (span / step <= 8.0) break;
    step = std::pow(10.0, std::floor(std::log10(span / 4.0))) * f;
  }
  std::string tics = "(";
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1.0) {
    const double v = std::round(k) * step;
    const double shown = std::fabs(v) < step * 1e-9 ? 0.0 : v;
    char value[40];
    std::snprintf(value, sizeof value, "%.12g", shown);
    if (tics.size() > 1) tics += ", ";
    tics += "\"" + degreeLabel(shown, positive, negative) + "\" " + value;
  }
  return tics + ")";
}

}  // namespace kinflow
