#include "case_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/console.h"

namespace {

void appendLE(std::string& bytes, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

template <typename T>
void writeRaster(const std::string& path, const std::vector<T>& grid, int rows, int cols) {
  static_assert(sizeof(T) == 4, "raster values are 4 bytes");
  std::string bytes;
  bytes.reserve(grid.size() * 4);
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < cols; ++c) {
      std::uint32_t bits;
      std::memcpy(&bits, &grid[static_cast<std::size_t>(r) * cols + c], 4);
      appendLE(bytes, bits);
    }
  }
  writeTextFile(path, bytes);
}

}  // namespace

void writeTextFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) stopRun(path + ": cannot write (" + std::strerror(errno) + ")");
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int savedErrno = errno;
  if (std::fclose(file) != 0 || !written) {
    stopRun(path + ": cannot write (" + std::strerror(written ? errno : savedErrno) + ")");
  }
}

void writeRasterFile(const std::string& path, const std::vector<float>& grid, int rows, int cols) {
  writeRaster(path, grid, rows, cols);
}

void writeRasterFile(const std::string& path, const std::vector<std::int32_t>& grid, int rows, int cols) {
  writeRaster(path, grid, rows, cols);
}

void writeRiverList(const std::string& path, const std::vector<RiverRecord>& rivers) {
  std::string text;
  for (const RiverRecord& r : rivers) {
    char line[200];
    std::snprintf(line, sizeof line, "%d %d %d %d %d 0 %.3f %.3f\n", r.number, r.outletRow, r.outletCol,
                  r.cells, r.numberedCells, r.areaKm2, r.lengthKm);
    text += line;
  }
  writeTextFile(path, text);
}
