// Gaps in the hourly runoff of the forcing cells that feed a case: an hour
// the files lack, a fill or missing value, NaN. A gap in a feeding cell is
// refused, unless it may be filled: then a gap of at most `maxHours` hours
// between two values of the same cell is filled linearly in time, or, where
// the value after it is an accumulation over the gap's hours as well as its
// own (amounts since 00 UTC), by sharing that amount equally among them, so
// the filled hours hold the water the accumulations fix. A gap in a cell that
// feeds nothing is written as -9999, as kinflow's missing value.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

namespace kinflow {

// Where the fill writes an hour: its cells as they will be written, and the
// water filled (mm per cell) and values filled of the month holding it.
struct HourCells {
  float* values = nullptr;
  double* filledWater = nullptr;
  long long* filledValues = nullptr;
};

class GapFiller {
 public:
  // The longest gap that can be filled: a month of hours, so that a gap never
  // reaches back past the month before, which is still held.
  static constexpr int kLongest = 672;

  // Hours are numbered from 0 across the months written; `hourCells(t)`
  // gives hour t while it is still held. maxHours 0: no gap is filled.
  GapFiller(std::vector<char> feeds, int maxHours, std::function<HourCells(long)> hourCells);

  enum class Verdict { Kept, Refused, TooLong, NothingBefore };

  // The value of cell `c` at hour `t` (NaN for a gap); hours come in order,
  // every cell once per hour. `sharedFrom` < t: the value is the amount of
  // the hours sharedFrom to t together (those before t a gap). A verdict
  // other than Kept refuses the gap that starts at gapStart(c), of
  // gapLength(c) hours.
  Verdict put(long t, std::size_t c, double value, long sharedFrom);
  Verdict put(long t, std::size_t c, double value) { return put(t, c, value, t); }

  long gapStart(std::size_t c) const { return gapStart_[c]; }
  // Hours of the gap refused; 0 when it was refused before its end was seen
  // (longer than kLongest, or nothing before it).
  long gapLength() const { return refusedLength_; }
  // The earliest open gap when the data ends, as (cell, first hour); false
  // when none is open.
  bool openGap(std::size_t& cell, long& start) const;

  long long filled() const { return filled_; }    // values the fill wrote in feeding cells
  long long shared() const { return shared_; }    // of them, sharing an accumulation
  long long missing() const { return missing_; }  // values written as -9999

 private:
  void fill(long k, std::size_t c, double value);

  std::vector<char> feeds_;
  int maxHours_;
  std::function<HourCells(long)> hourCells_;
  std::vector<long> lastHour_, gapStart_;
  std::vector<double> lastValue_;
  long refusedLength_ = 0;
  long long filled_ = 0, shared_ = 0, missing_ = 0;
};

}  // namespace kinflow
