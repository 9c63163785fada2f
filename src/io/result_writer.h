// The two monthly result rasters: one layer of nRow x nCol floats per day,
// southernmost row first; -9999.0 for every cell that is not selected. A
// month's files are opened when the month starts and each day's two layers
// written as soon as the day is swept.
#pragma once
#include <cstdio>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/reach_store.h"

inline constexpr float kMissingValue = -9999.0f;

std::string dailyMeanName(int year, int month);  // ./output/YYYYMM_dailyDischarge.bin
std::string dailyMaxName(int year, int month);   // ./output/YYYYMM_maxDischargeInDay.bin

// Stops the run unless ./output is a directory the run can write into.
void requireOutputDirectory();

// Removes the temporary files (./output/.YYYYMM_*.tmp) of results, gauge
// series and water balances that a killed run may have left.
void removeLeftoverTemporaries();

// ./output/YYYYMM_x is written as ./output/.YYYYMM_x.tmp and renamed when
// complete; removeLeftoverTemporaries() knows every such name.
std::string temporaryName(const std::string& name);

// A small text output of the month (a CSV) written under its temporary name,
// made afresh (a link there is removed, never followed), and synced. While a
// month's results are being written (a MonthResults exists and is finished)
// it joins the month's set and is renamed by MonthResults::commit with the
// rasters; otherwise it is renamed at once. On failure stops the run with
// "<what> <name> cannot be written: <reason>".
void writeTextOutput(const std::string& name, const std::string& what,
                     const std::function<void(std::FILE*)>& write);

// Where the grid lies, for naming a cell in a refusal.
struct ResultPlacement {
  int nRow;
  float swLat, swLon;
  int topoScale;
};

// Both files of one month, written under temporary names and renamed only
// when both are complete and on disk, together with the month's text outputs
// (gauge series, water balance), so that a kill, a crash or a full disk
// never leaves a partial file, or part of the month's set, under a result's
// name. A file that cannot be
// opened or written stops the run after removing what the month has written;
// earlier months stay. The two name lines are printed when the month
// completes, or before the line of a failure to open or write.
class MonthResults {
 public:
  MonthResults(int year, int month, const ResultPlacement& placement);
  ~MonthResults();
  MonthResults(const MonthResults&) = delete;
  MonthResults& operator=(const MonthResults&) = delete;

  // The next day's layers: daily mean and daily maximum of every reported
  // cell. A discharge that is not a finite number (it overflowed) stops the
  // run naming the day and the first such cell in grid-row order; the month's
  // results are not written.
  void writeDay(const ReachStore& store);
  // Both rasters complete and on disk, not yet renamed; their name lines.
  void finish();
  // After finish() and the month's text outputs: renames the month's whole
  // set, rasters first.
  void commit();

  // A text output written under `temporary` joins the set (writeTextOutput).
  bool takesTextOutputs() const { return finished_; }
  void addTextOutput(const std::string& name, const std::string& temporary, const std::string& what);

 private:
  void open(int which);
  void write(int which, const std::vector<float>& row);
  void refuseNonFinite(const ReachStore& store) const;
  void sayNames();
  void discard();
  [[noreturn]] void fail(int which, const char* what);

  int year_, month_, day_ = 0;
  ResultPlacement placement_;
  std::string names_[2];
  std::string temporaries_[2];
  std::FILE* files_[2] = {nullptr, nullptr};
  bool attempted_[2] = {false, false};
  bool created_[2] = {false, false};
  bool renamed_[2] = {false, false};
  bool named_ = false;
  bool finished_ = false;
  struct TextOutput {
    std::string name, temporary, what;
    bool renamed = false;
  };
  std::vector<TextOutput> texts_;
  std::vector<float> mean_, largest_;  // one grid row
};
