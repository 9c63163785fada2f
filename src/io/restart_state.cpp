/*
 * Decides whether warm starts are on and builds the header a state must match. It holds the grid
 * and forcing sizes, the routed cell count, the rules code and the case checksum, plus each
 * structure's id, kind and cell. continueBefore compares a read state with these. fileSize adds
 * the structures' section to stateFileBytes.
 */
#include "io/restart_state.h"

#include <cstring>

#include "base/console.h"
#include "base/output_directory.h"
#include "engine/regulated_day.h"
#include "model/scheme_kind.h"

namespace kinflow {

RestartStates::RestartStates(const ReachStore& store, int inRow, int inCol,
                             const std::vector<int>& riverList, SchemeKind scheme,
                             bool trueCellExtent, CalendarKind calendar)
    : calendar_(calendar) {
  // A link to a folder that is not there is a ./restart gone missing, not a
  // run without warm starts. Checked now rather than after the first month
  // has been computed.
  const OutputDirectory restart = outputDirectoryState("./restart");
  // No ./restart: active_ stays false, and continueBefore returns false at once.
  if (restart == OutputDirectory::kAbsent) return;
  if (restart == OutputDirectory::kNotWritable) {
    stopRun(
        "./restart is not a writable directory: make it one, or remove it to run without "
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
  // Reads all four rasters again, once, at construction.
  expected_.caseChecksum = caseChecksum(store.nRow, store.nCol, riverList);
  const std::vector<RegulatedStructure>& list = store.regulation.structures;
  if (!list.empty()) {
    // The bit is set only when structures exist, so a run without them keeps the plain rules code.
    expected_.scheme |= kStructuresBit;
    structures_.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Row and column stay -1 until a routed cell carrying the structure is found below.
      structures_[i] = {list[i].id, -1, -1, static_cast<std::int32_t>(list[i].rule.kind)};
    }
    // Each structure's cell, from the index grid.
    for (int r = 0; r < store.nRow; ++r) {
      for (int c = 0; c < store.nCol; ++c) {
        const std::int32_t slot = store.slotOf[static_cast<std::size_t>(r) * store.nCol + c];
        if (slot < 0) continue;
        const int s = structureOn(store.regulation, static_cast<std::uint32_t>(slot));
        // A non-negative result is taken as the structure's index in structures_.
        if (s >= 0) structures_[s].row = r, structures_[s].col = c;
      }
    }
  }
}

std::size_t RestartStates::fileSize() const {
  // Count plus records: two structures give 8 + 2 * 24 = 56 bytes.
  const std::size_t section =
      structures_.empty() ? 0 : sizeof(std::uint64_t) + structures_.size() * kStructureRecordBytes;
  return static_cast<std::size_t>(stateFileBytes(expected_)) + section;
}

}  // namespace kinflow
