// Warm starts. When ./restart exists, the state at the end of every month is
// saved there, and a run whose start month follows a saved month continues
// from it. What the next month needs is exactly: every routed cell's
// discharge profile and forcing cell, and every forcing cell's last day (the
// next month's day 0). Everything else is either fixed by the case or
// rewritten before it is read, so a continued run writes the bytes of an
// unbroken one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reach_store.h"
#include "forcing/ROF.h"

// File layout, native little-endian: this header, then one record per routed
// cell in row-major order (row 0 north): forcing row and column as int32
// (-1, -1: none), then spaceSteps + 1 doubles of the profile; then the 24
// floats of the last day of every forcing cell, row 0 (south) first.
struct StateHeader {
  char magic[8];                // kStateMagic
  std::uint32_t version;        // kStateVersion
  std::int32_t year;            // the month whose end the state holds
  std::int32_t month;
  std::int32_t nRow, nCol, inRow, inCol, spaceSteps;
  std::uint64_t routedCells;
  std::uint64_t caseChecksum;   // rasters and river list, see caseChecksum()
  std::uint64_t stateChecksum;  // the whole file, this field taken as zero
};
static_assert(sizeof(StateHeader) == 64, "the header is part of the file format");

inline constexpr char kStateMagic[8] = {'K', 'F', 'S', 'T', 'A', 'T', 'E', '\0'};
inline constexpr std::uint32_t kStateVersion = 1;

// FNV-1a, 64 bits; `hash` continues an earlier call.
std::uint64_t fnv1a64(const void* bytes, std::size_t size,
                      std::uint64_t hash = 14695981039346656037ull);

// The hash of the four rasters as the run reads them (modDem, flowDir,
// flowAcc, riverNum, each nRow x nCol values in file order, southernmost row
// first) followed by the distinct river numbers of the list, ascending, as
// int32. Reads the rasters again, a row at a time.
std::uint64_t caseChecksum(int nRow, int nCol, const std::vector<int>& riverList);

std::string restartStateName(long long year, int month);  // ./restart/YYYYMM_state.bin

class RestartStates {
 public:
  // Inactive without ./restart. Stops the run when ./restart is there but is
  // not a writable directory.
  RestartStates(const ReachStore& store, int inRow, int inCol, const std::vector<int>& riverList);

  // When ./restart holds the state of the month before (year, month), checks
  // all of it against the case, then puts it into the store and the forcing
  // grid and returns true. A state that does not fit stops the run before
  // anything is changed.
  bool continueBefore(int year, int month, ReachStore& store, ForcingGrid& forcingGrid) const;

  // The state at the end of (year, month), written to a temporary file that
  // is renamed once complete and on disk. A failure stops the run.
  void save(int year, int month, const ReachStore& store, const ForcingGrid& forcingGrid) const;

 private:
  std::size_t fileSize() const;

  bool active_ = false;
  StateHeader expected_{};  // the case's own values; year, month and checksum unset
};
