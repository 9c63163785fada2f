// Gaps in the hourly runoff of the forcing cells that feed a case: an hour
// the files lack, a fill or missing value, NaN. A gap in a feeding cell is
// refused, unless it may be filled: then a gap of at most `maxHours` hours
// between two values of the same cell is filled linearly in time. A gap in a
// cell that feeds nothing is written as -9999, as kinflow's missing value.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

class GapFiller {
 public:
  // Hours are numbered from 0 across the months written; `hourGrid(t)`
  // gives the cells of hour t as they will be written, while the hour is
  // still held. maxHours 0: no gap is filled.
  GapFiller(std::vector<char> feeds, int maxHours, std::function<float*(long)> hourGrid);

  enum class Verdict { Kept, Refused, TooLong, NothingBefore };

  // The value of cell `c` at hour `t` (NaN for a gap); hours come in order,
  // every cell once per hour. A verdict other than Kept refuses the gap that
  // starts at gapStart(c).
  Verdict put(long t, std::size_t c, double value);

  long gapStart(std::size_t c) const { return gapStart_[c]; }
  // The earliest open gap when the data ends, as (cell, first hour); false
  // when none is open.
  bool openGap(std::size_t& cell, long& start) const;

  long long filled() const { return filled_; }    // hours filled in feeding cells
  long long missing() const { return missing_; }   // values written as -9999

 private:
  std::vector<char> feeds_;
  int maxHours_;
  std::function<float*(long)> hourGrid_;
  std::vector<long> lastHour_, gapStart_;
  std::vector<double> lastValue_;
  long long filled_ = 0, missing_ = 0;
};
