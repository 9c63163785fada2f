#include "gap_fill.h"

#include <cmath>
#include <limits>

namespace kinflow {

GapFiller::GapFiller(std::vector<char> feeds, int maxHours,
                     std::function<HourCells(long)> hourCells)
    : feeds_(std::move(feeds)),
      maxHours_(maxHours),
      hourCells_(std::move(hourCells)),
      lastHour_(feeds_.size(), -1),
      gapStart_(feeds_.size(), -1),
      lastValue_(feeds_.size(), 0.0) {}

void GapFiller::fill(long k, std::size_t c, double value) {
  const HourCells hour = hourCells_(k);
  const float v = static_cast<float>(value);
  hour.values[c] = v;
  hour.filledWater[c] += v;
  ++*hour.filledValues;
  ++filled_;
}

GapFiller::Verdict GapFiller::put(long t, std::size_t c, double value, long sharedFrom) {
  // A cell that feeds nothing keeps its gap, the hour after it too.
  if (sharedFrom < t && !feeds_[c]) value = std::numeric_limits<double>::quiet_NaN();
  float* grid = hourCells_(t).values;
  if (std::isnan(value)) {
    if (!feeds_[c]) {
      ++missing_;
      grid[c] = -9999.0f;
      return Verdict::Kept;
    }
    if (gapStart_[c] < 0) gapStart_[c] = t;
    if (lastHour_[c] < 0) {
      refusedLength_ = 0;
      return Verdict::NothingBefore;
    }
    // Its length is told once its end is seen; none longer than this can be
    // filled, so it is refused at once.
    if (t - gapStart_[c] + 1 > kLongest) {
      refusedLength_ = 0;
      return Verdict::TooLong;
    }
    grid[c] = 0.0f;  // until the value after the gap is known
    return Verdict::Kept;
  }
  if (gapStart_[c] >= 0) {
    const long length = t - gapStart_[c];
    if (length > maxHours_) {
      refusedLength_ = length;
      return maxHours_ == 0 ? Verdict::Refused : Verdict::TooLong;
    }
    const double before = lastValue_[c];
    if (sharedFrom < t) {
      // The hours before sharedFrom belong to an accumulation the files do
      // not hold (the day before's last): linear up to the shared rate.
      const double share = value / static_cast<double>(t - sharedFrom + 1);
      const double span = static_cast<double>(sharedFrom - lastHour_[c]);
      for (long k = gapStart_[c]; k < sharedFrom; ++k) {
        fill(k, c, before + (share - before) * (static_cast<double>(k - lastHour_[c]) / span));
      }
      for (long k = sharedFrom; k <= t; ++k) fill(k, c, share);
      shared_ += t - sharedFrom + 1;
      gapStart_[c] = -1;
      lastHour_[c] = t;
      lastValue_[c] = share;
      return Verdict::Kept;
    }
    const double span = static_cast<double>(t - lastHour_[c]);
    for (long k = gapStart_[c]; k < t; ++k) {
      fill(k, c, before + (value - before) * (static_cast<double>(k - lastHour_[c]) / span));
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

}  // namespace kinflow
