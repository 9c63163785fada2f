// The two monthly result rasters: one layer of nRow x nCol floats per day,
// southernmost row first; -9999.0 for every cell that is not selected.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cell/Cell.h"
#include "run/level_index.h"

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

class ResultWriter {
 public:
  // Which cells are reported, and where in a layer, is decided once here.
  ResultWriter(const CellGrid& cellGrid, const RiverSelection& selection);

  // Writes both files of the month under temporary names and renames them
  // once complete and on disk; a file that cannot be opened or written stops
  // the run after removing what the month has written.
  // A discharge that is not a finite number (it overflowed) stops the run
  // before anything of the month is written, naming the first day and cell.
  void writeMonth(int year, int month) const;

 private:
  void refuseNonFinite(int year, int month) const;

  std::size_t nCol_;
  std::size_t layerSize_;
  std::vector<std::pair<std::size_t, const Cell*>> reported_;  // layer position, cell
};
