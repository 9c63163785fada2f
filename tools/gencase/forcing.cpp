/*
 * Generates one month of synthetic hourly runoff. A random generator seeded from the seed, year
 * and month draws a background rate and a few storms. monthlyRunoff then sums the background and
 * every storm's rate at the middle of each hour in each forcing cell. Storm holds one storm's
 * path, size and strength and gives its rate at a time and place.
 */
#include "forcing.h"

#include <algorithm>
#include <cmath>

#include "rng.h"

namespace kinflow {

namespace gencase {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A Gaussian rain cell crossing the grid on a straight line; its intensity
// rises and falls as a half sine over its lifetime. Units: forcing cells, hours.
struct Storm {
  double startHour;
  double hours;
  double x0, y0, x1, y1;
  double radius;
  double peak;  // mm/hr

  // At u = 0.5 the centre is midway along the path and sin(πu) is 1, so the rate at the centre
  // equals peak; one radius away it falls to about 0.61 of that.
  double rate(double hour, double x, double y) const {
    const double u = (hour - startHour) / hours;
    if (u <= 0.0 || u >= 1.0) return 0.0;
    const double cx = x0 + u * (x1 - x0);
    const double cy = y0 + u * (y1 - y0);
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return peak * std::sin(kPi * u) * std::exp(-d2 / (2.0 * radius * radius));
  }
};

}  // namespace

int daysInMonth(int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

std::vector<float> monthlyRunoff(std::uint64_t seed, int year, int month, int inRow, int inCol) {
  Rng rng(hashMix(seed, 0x726169ULL, static_cast<std::uint64_t>(year),
                  static_cast<std::uint64_t>(month)));
  const int days = daysInMonth(month);
  const double monthHours = days * 24.0;
  const double background = rng.uniform(0.05, 0.2);

  const double midX = 0.5 * (inCol - 1);
  const double midY = 0.5 * (inRow - 1);
  const double span = std::max(inRow, inCol);
  // Half the grid's diagonal plus one cell, so every path starts and ends outside the grid; with 5
  // by 7 forcing cells this is about 5.3.
  const double reach = 0.5 * std::hypot(inRow, inCol) + 1.0;
  // 1 + days/8 is 4 for 28, 30 and 31 days alike.
  std::vector<Storm> storms(1 + days / 8);
  for (Storm& s : storms) {
    s.hours = rng.uniform(12.0, 36.0);
    // The start runs from a quarter of the storm's lifetime before the month to half a lifetime
    // before its end, so at least half of each storm falls inside the month.
    s.startHour = rng.uniform(-0.25 * s.hours, monthHours - 0.5 * s.hours);
    s.radius = std::max(0.8, rng.uniform(0.15, 0.3) * span);
    s.peak = rng.uniform(3.0, 15.0);
    // Enter on one side, leave on the roughly opposite one.
    const double from = rng.uniform(0.0, 2.0 * kPi);
    const double to = from + kPi + rng.uniform(-0.6, 0.6);
    s.x0 = midX + reach * std::cos(from);
    s.y0 = midY + reach * std::sin(from);
    s.x1 = midX + reach * std::cos(to);
    s.y1 = midY + reach * std::sin(to);
  }

  std::vector<float> values(static_cast<std::size_t>(days) * 24 * inRow * inCol);
  std::size_t k = 0;
  for (int d = 0; d < days; ++d) {
    for (int h = 0; h < 24; ++h) {
      const double hour = d * 24.0 + h + 0.5;
      for (int r = 0; r < inRow; ++r) {
        for (int c = 0; c < inCol; ++c) {
          double rate = background;
          // The column is passed as x and the row as y, the same axes the storm path is drawn in.
          for (const Storm& s : storms) rate += s.rate(hour, c, r);
          values[k++] = static_cast<float>(rate);
        }
      }
    }
  }
  return values;
}

}  // namespace gencase

}  // namespace kinflow
