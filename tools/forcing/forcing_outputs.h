// The files one run of kinflow-forcing writes, committed as one set: the
// month files CASE/input/YYYYMM_rain.bin and CASE/param.dat, which says what
// grid they are on.
//
// Every file is first written in full under a temporary name made afresh
// beside its own (OutputSet: O_EXCL, never through a link) and synced. Until
// then nothing under a real name has changed: any failure removes the
// temporaries and leaves the old set whole. Then the renames, in an order
// that keeps every month file under a real name on the grid of the param.dat
// under its real name, whenever the process is stopped:
//  - the forcing grid stays (inCol, inRow, lonRes, latRes, inLon0, inLat0 and
//    inputInterval as before): the months are renamed first, each replacing
//    its old file on the same grid in one step, then param.dat, which may
//    change only the span;
//  - the grid changes: the old month files at the names being written (on the
//    old grid, about to be replaced) are removed, and so are the month files
//    of every other month (on the old grid too: no source for them is at
//    hand, and kinflow would read them as the new grid), then param.dat is
//    renamed, then the months. Before param.dat's rename no month at those
//    names is there; after it, only new ones appear.
// A reader that checks each month against param.dat thus never takes a file
// on one grid as one on another.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/safe_files.h"
#include "case/run_parameters.h"

class ForcingOutputs {
 public:
  // Removes what a killed run left under temporary names in the case.
  // `before` is param.dat as read, `after` as it will be written.
  ForcingOutputs(const std::string& caseDir, const RunParameters& before, const RunParameters& after);

  // A month's values, as the file holds them.
  void addMonth(const std::string& path, const std::vector<float>& values);

  // The renames, as above.
  void commit();

  // After commit: the month files of other months removed with the old grid.
  const std::vector<std::string>& removedMonths() const { return removed_; }

 private:
  std::string paramPath_;
  RunParameters after_;
  bool gridChanges_;
  OutputSet set_;
  std::vector<std::size_t> months_;
  std::vector<std::string> monthPaths_;
  std::string inputDir_;
  std::vector<std::string> removed_;
};
