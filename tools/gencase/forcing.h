// Synthetic hourly runoff on the coarse forcing grid: travelling storms over a
// small background.
#pragma once

#include <cstdint>
#include <vector>

namespace kinflow {

namespace gencase {

int daysInMonth(int month);  // February always 28

// One month of rates in mm/hr, ordered day, hour, forcing row (south first),
// column; deterministic in (seed, year, month).
std::vector<float> monthlyRunoff(std::uint64_t seed, int year, int month, int inRow, int inCol);

}  // namespace gencase

}  // namespace kinflow
