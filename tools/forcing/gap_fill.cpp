#include "gap_fill.h"

#include <cmath>

GapFiller::GapFiller(std::vector<char> feeds, int maxHours, std::function<float*(long)> hourGrid)
    : feeds_(std::move(feeds)),
      maxHours_(maxHours),
      hourGrid_(std::move(hourGrid)),
      lastHour_(feeds_.size(), -1),
      gapStart_(feeds_.size(), -1),
      lastValue_(feeds_.size(), 0.0) {}

GapFiller::Verdict GapFiller::put(long t, std::size_t c, double value) {
  float* grid = hourGrid_(t);
  if (std::isnan(value)) {
    if (!feeds_[c]) {
      ++missing_;
      grid[c] = -9999.0f;
      return Verdict::Kept;
    }
    if (gapStart_[c] < 0) gapStart_[c] = t;
    if (maxHours_ == 0) return Verdict::Refused;
    if (lastHour_[c] < 0) return Verdict::NothingBefore;
    // Refused as soon as it grows too long, so a gap never reaches further
    // back than maxHours hours.
    if (t - gapStart_[c] + 1 > maxHours_) return Verdict::TooLong;
    grid[c] = 0.0f;  // until the value after the gap is known
    return Verdict::Kept;
  }
  if (gapStart_[c] >= 0) {
    const double before = lastValue_[c];
    const double span = static_cast<double>(t - lastHour_[c]);
    for (long k = gapStart_[c]; k < t; ++k) {
      hourGrid_(k)[c] =
          static_cast<float>(before + (value - before) * (static_cast<double>(k - lastHour_[c]) / span));
      ++filled_;
    }
    gapStart_[c] = -1;
  }
  lastHour_[c] = t;
  lastValue_[c] = value;
  grid[c] = static_cast<float>(value);
  return Verdict::Kept;
}

bool GapFiller::openGap(std::size_t& cell, long& start) const {
  bool found = false;
  for (std::size_t c = 0; c < gapStart_.size(); ++c) {
    if (gapStart_[c] >= 0 && (!found || gapStart_[c] < start)) {
      cell = c;
      start = gapStart_[c];
      found = true;
    }
  }
  return found;
}
