// The files one run of kinflow-forcing writes, committed as one set: the
// month files CASE/input/YYYYMM_rain.bin and CASE/param.dat, which says what
// grid they are on.
//
// Every file is first written in full under a temporary name made afresh
// beside its own (OutputSet: O_EXCL, never through a link) and synced. Until
// then nothing under a real name has changed: any failure removes the
// temporaries and leaves the old set whole. Then the set is committed as
// every set is (base/safe_files.h), param.dat its descriptor: the old month
// files at the names being written are removed, param.dat takes its new text,
// then the months their names. When the forcing grid changes (inCol, inRow,
// lonRes, latRes, inLon0, inLat0 or inputInterval), the month files of every
// other month go first too (on the old grid: no source for them is at hand,
// and kinflow would read them as the new grid). Whenever the process is
// stopped, every month file under a real name is on the grid of the
// param.dat under its real name and from the same run of kinflow-forcing as
// the other months written with it; a month may be missing, which kinflow
// refuses.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/safe_files.h"
#include "case/run_parameters.h"

namespace kinflow {

class ForcingOutputs {
 public:
  // Removes what a killed run left under temporary names in the case.
  // `before` is param.dat as read, `after` as it will be written.
  ForcingOutputs(const std::string& caseDir, const RunParameters& before,
                 const RunParameters& after);

  // A month's values, as the file holds them.
  void addMonth(const std::string& path, const std::vector<float>& values);

  // param.dat added, then the set committed, as above.
  void commit();

  // After commit: the month files of other months removed with the old grid.
  const std::vector<std::string>& removedMonths() const { return removed_; }

 private:
  std::string paramPath_;
  RunParameters after_;
  bool gridChanges_;
  OutputSet set_;
  std::vector<std::string> monthPaths_;
  std::string inputDir_;
  std::vector<std::string> removed_;
};

}  // namespace kinflow
