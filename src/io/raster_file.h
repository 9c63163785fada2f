// A headerless raster of nRow x nCol 4-byte values, southernmost row first,
// read one grid row per call.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kinflow {

// The four rasters of a case, by file name and the line a missing one gives
// (the historical names).
struct RasterName {
  const char* path;
  const char* openFailure;
};
inline constexpr RasterName kElevationRaster = {"./topoData/modDem.bin", "modDem.bin cannot open."};
inline constexpr RasterName kFlowDirRaster = {"./topoData/flowDir.bin", "down.bin cannot open."};
inline constexpr RasterName kFlowAccRaster = {"./topoData/flowAcc.bin", "basin.bin cannot open."};
inline constexpr RasterName kRiverNumRaster = {"./topoData/riverNum.bin",
                                               "riverNumber.bin cannot open."};

// Stops the run unless the raster is a regular file holding nRow x nCol
// values; a longer one keeps its surplus unread.
void requireRasterFile(const RasterName& raster, int nRow, int nCol);

class Raster {
 public:
  Raster(const RasterName& raster, int nRow, int nCol);
  ~Raster();
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  // The next row, nCol values.
  template <typename T>
  void readRow(std::vector<T>& row) {
    static_assert(sizeof(T) == 4, "raster values are 4 bytes");
    row.resize(nCol_);
    readInto(row.data());
  }

 private:
  void readInto(void* values);

  const char* path_;
  int nCol_;
  std::FILE* file_ = nullptr;
};

}  // namespace kinflow
