/*
 * Derives what a restart state is checked against. FNV-1a 64 hashes cover the four rasters and the
 * sorted distinct river numbers, forming the case checksum. The state's file name and its size
 * follow from its header. The checksum over the whole state file treats its own field as zero.
 */
#include "io/restart_format.h"

#include <algorithm>
#include <cstdio>

#include "io/raster_file.h"

namespace kinflow {

// The hash is continued row by row, so passing it on from raster to raster chains the four files
// into one hash.
std::uint64_t rasterChecksum(const RasterName& name, int nRow, int nCol, std::uint64_t hash) {
  static_assert(sizeof(float) == 4 && sizeof(int) == 4, "raster values are 4 bytes");
  std::vector<std::uint32_t> row;
  Raster raster(name, nRow, nCol);
  for (int r = 0; r < nRow; ++r) {
    raster.readRow(row);
    hash = fnv1a64(row.data(), row.size() * 4, hash);
  }
  return hash;
}

std::uint64_t caseChecksum(int nRow, int nCol, const std::vector<int>& riverList) {
  std::uint64_t hash = fnv1a64(nullptr, 0);
  // The values as the rasters hold them: file after file, south row first.
  for (const RasterName& name :
       {kElevationRaster, kFlowDirRaster, kFlowAccRaster, kRiverNumRaster}) {
    hash = rasterChecksum(name, nRow, nCol, hash);
  }
  // The selection, not the list's order or repetitions, is what the run uses.
  std::vector<std::int32_t> rivers(riverList.begin(), riverList.end());
  // Sorting and removing repeats makes {5, 3, 5} hash like {3, 5}.
  std::sort(rivers.begin(), rivers.end());
  rivers.erase(std::unique(rivers.begin(), rivers.end()), rivers.end());
  return fnv1a64(rivers.data(), rivers.size() * sizeof(std::int32_t), hash);
}

std::string restartStateName(long long year, int month) {
  char name[64];
  // Year 1999, month 7 gives ./restart/199907_state.bin. The year is long long because the month
  // before January of the smallest int year is asked for too.
  std::snprintf(name, sizeof name, "./restart/%04lld%02d_state.bin", year, month);
  return name;
}

std::size_t cellRecordBytes(std::int32_t spaceSteps) {
  // Two int32 and spaceSteps + 1 doubles: spaceSteps 10 gives 8 + 11 * 8 = 96 bytes.
  return 2 * sizeof(std::int32_t) + (static_cast<std::size_t>(spaceSteps) + 1) * sizeof(double);
}

std::uint64_t stateFileBytes(const StateHeader& h) {
  // Negative grid sizes or a profile without steps describe no state.
  if (h.inRow < 0 || h.inCol < 0 || h.spaceSteps < 1) return 0;
  std::uint64_t cells, forcing, total;
  const std::uint64_t forcingCells = static_cast<std::uint64_t>(h.inRow) * h.inCol;
  // Any overflow yields 0, the value for an impossible header. For example, 100 cells of 96 bytes
  // plus 2 x 3 forcing cells of 96 bytes plus 64 gives 10,240.
  if (__builtin_mul_overflow(h.routedCells, cellRecordBytes(h.spaceSteps), &cells) ||
      __builtin_mul_overflow(forcingCells, kLastDayBytes, &forcing) ||
      __builtin_add_overflow(cells, forcing, &total) ||
      __builtin_add_overflow(total, sizeof(StateHeader), &total)) {
    return 0;
  }
  return total;
}

// Hashes the bytes before the field, then 8 zero bytes, then the rest. bytes must hold at least
// the whole header.
std::uint64_t stateChecksum(const std::vector<unsigned char>& bytes) {
  constexpr std::size_t field = offsetof(StateHeader, stateChecksum);
  constexpr std::uint64_t zero = 0;
  std::uint64_t hash = fnv1a64(bytes.data(), field);
  hash = fnv1a64(&zero, sizeof zero, hash);
  return fnv1a64(bytes.data() + field + sizeof zero, bytes.size() - field - sizeof zero, hash);
}

}  // namespace kinflow
