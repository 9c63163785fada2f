// The restart state's file format: its header, sizes and checksums, and the
// name a month's state has.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/checksum.h"
#include "model/scheme_kind.h"

namespace kinflow {

// File layout, native little-endian: this header, then one record per routed
// cell in row-major order (row 0 north): forcing row and column as int32
// (-1, -1: none), then spaceSteps + 1 doubles of the profile; then the 24
// floats of the last day of every forcing cell, row 0 (south) first.
struct StateHeader {
  char magic[8];          // kStateMagic
  std::uint16_t version;  // kStateVersion
  std::uint16_t scheme;   // the rules that wrote it: stateRulesCode()
  std::int32_t year;      // the month whose end the state holds
  std::int32_t month;
  std::int32_t nRow, nCol, inRow, inCol, spaceSteps;
  std::uint64_t routedCells;
  std::uint64_t caseChecksum;   // rasters and river list, see caseChecksum()
  std::uint64_t stateChecksum;  // the whole file, this field taken as zero
};
static_assert(sizeof(StateHeader) == 64, "the header is part of the file format");

inline constexpr char kStateMagic[8] = {'K', 'F', 'S', 'T', 'A', 'T', 'E', '\0'};
inline constexpr std::uint16_t kStateVersion = 1;

// A state holds the profiles of one scheme and one width rule; a run with
// another cannot take them up. Bit 0 is the scheme (1: nonlinear), bit 1 the
// width rule (1: --true-cell-extent). The linear scheme with the fixed extent
// is 0, so such states keep the bytes they always had (an older kinflow reads
// a nonlinear state's first fields as version 65537 and refuses it, and
// refuses a code above 1).
inline constexpr std::uint16_t kNonlinearBit = 1, kTrueCellExtentBit = 2;
// Bit 2: the run had structures, whose storage follows the forcing cells'
// last days: a uint64 count, then per structure (ascending store slot) its
// id, row and column and kind as int32, then its storage (m3) as a double.
// States of runs without structures have no such section and keep their bytes.
inline constexpr std::uint16_t kStructuresBit = 4;
inline constexpr std::size_t kStructureRecordBytes = 4 * sizeof(std::int32_t) + sizeof(double);
inline std::uint16_t stateRulesCode(SchemeKind kind, bool trueCellExtent) {
  return (kind == SchemeKind::Nonlinear ? kNonlinearBit : 0) |
         (trueCellExtent ? kTrueCellExtentBit : 0);
}
inline const char* stateSchemeName(std::uint16_t code) {
  return (code & kNonlinearBit) != 0 ? "nonlinear" : "linear";
}

// The hash of one raster's nRow x nCol values in file order, continuing
// `hash`; reads it a row at a time.
struct RasterName;
std::uint64_t rasterChecksum(const RasterName& raster, int nRow, int nCol,
                             std::uint64_t hash = fnv1a64(nullptr, 0));

// The hash of the four rasters as the run reads them (modDem, flowDir,
// flowAcc, riverNum, each nRow x nCol values in file order, southernmost row
// first) followed by the distinct river numbers of the list, ascending, as
// int32. Reads the rasters again, a row at a time.
std::uint64_t caseChecksum(int nRow, int nCol, const std::vector<int>& riverList);

std::string restartStateName(long long year, int month);  // ./restart/YYYYMM_state.bin

// The last day of one forcing cell: 24 hourly floats.
inline constexpr std::size_t kLastDayBytes = 24 * sizeof(float);

// Bytes of one routed cell's record: forcing row and column, then the profile.
std::size_t cellRecordBytes(std::int32_t spaceSteps);

// Bytes of a file with this header; 0 when no state could have it, so that a
// damaged size field cannot make the reader allocate or read absurd amounts.
std::uint64_t stateFileBytes(const StateHeader& header);

// The checksum of the whole file with its own field taken as zero.
std::uint64_t stateChecksum(const std::vector<unsigned char>& bytes);

}  // namespace kinflow
