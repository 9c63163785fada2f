#include "io/restart_state.h"

#include <cstring>

#include "base/console.h"
#include "base/output_directory.h"
#include "model/scheme_kind.h"

RestartStates::RestartStates(const ReachStore& store, int inRow, int inCol,
                             const std::vector<int>& riverList, SchemeKind scheme,
                             bool trueCellExtent, CalendarKind calendar)
    : calendar_(calendar) {
  // A link to a folder that is not there is a ./restart gone missing, not a
  // run without warm starts. Checked now rather than after the first month
  // has been computed.
  const OutputDirectory restart = outputDirectoryState("./restart");
  if (restart == OutputDirectory::kAbsent) return;
  if (restart == OutputDirectory::kNotWritable) {
    stopRun("./restart is not a writable directory: make it one, or remove it to run without "
            "warm starts");
  }
  active_ = true;
  std::memcpy(expected_.magic, kStateMagic, sizeof kStateMagic);
  expected_.version = kStateVersion;
  expected_.scheme = stateRulesCode(scheme, trueCellExtent);
  expected_.nRow = store.nRow;
  expected_.nCol = store.nCol;
  expected_.inRow = inRow;
  expected_.inCol = inCol;
  expected_.spaceSteps = store.spaceSteps;
  expected_.routedCells = store.routed;
  expected_.caseChecksum = caseChecksum(store.nRow, store.nCol, riverList);
}

std::size_t RestartStates::fileSize() const {
  return static_cast<std::size_t>(stateFileBytes(expected_));
}
