// The two monthly result rasters: one layer of nRow x nCol floats per day,
// southernmost row first; -9999.0 for every cell that is not selected. A
// month's files are opened when the month starts and each day's two layers
// written as soon as the day is swept.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/reach_store.h"

inline constexpr float kMissingValue = -9999.0f;

std::string dailyMeanName(int year, int month);  // ./output/YYYYMM_dailyDischarge.bin
std::string dailyMaxName(int year, int month);   // ./output/YYYYMM_maxDischargeInDay.bin

// Stops the run unless ./output is a directory the run can write into.
void requireOutputDirectory();

// Both files of one month. A file that cannot be opened or written stops the
// run after removing the month's incomplete files; earlier months stay. The
// two name lines are printed when the month completes, or before the line of
// a failure.
class MonthResults {
 public:
  MonthResults(int year, int month);
  ~MonthResults();
  MonthResults(const MonthResults&) = delete;
  MonthResults& operator=(const MonthResults&) = delete;

  // The next day's layers: daily mean and daily maximum of every reported cell.
  void writeDay(const ReachStore& store);
  void finish();

 private:
  void open(int which);
  void write(int which, const std::vector<float>& row);
  void sayNames();
  [[noreturn]] void fail(int which, const char* what);

  std::string names_[2];
  std::FILE* files_[2] = {nullptr, nullptr};
  bool attempted_[2] = {false, false};
  bool created_[2] = {false, false};
  bool named_ = false;
  std::vector<float> mean_, largest_;  // one grid row
};
