// Rasters from GDAL as a kinflow topography grid: geographic WGS 84, north
// up, square pixels of a whole multiple of 3 arc-seconds. Anything else is
// refused with one line naming the file, what it has and what is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinflow {

// Where a grid lies: its north-west corner and cell size, in degrees.
struct GridFrame {
  int rows = 0;
  int cols = 0;
  double westDeg = 0.0;
  double northDeg = 0.0;
  double cellDeg = 0.0;
  int topoScale = 0;  // cell size in units of 3 arc-seconds

  double southDeg() const { return northDeg - rows * cellDeg; }
  double centreLat(int row) const { return northDeg - (row + 0.5) * cellDeg; }
  double centreLon(int col) const { return westDeg + (col + 0.5) * cellDeg; }
  // "rows x cols cells of N arc-seconds, north-west corner LAT, LON"
  std::string describe() const;
};

// A part of a grid: rows [row0, row0 + rows), columns [col0, col0 + cols).
struct Window {
  int row0 = 0;
  int col0 = 0;
  int rows = 0;
  int cols = 0;
};

struct GeoRaster {
  GridFrame frame;
  std::vector<double> values;       // row-major, row 0 north
  std::vector<std::uint8_t> valid;  // 0 where the band holds no data (its no-data value or NaN)
};

class GeoRasterFile {
 public:
  // Opens the file and checks its frame; throws Refusal. A path of the file
  // system that is not a regular file (a FIFO) is refused without opening it
  // for GDAL.
  // `codes`: the raster holds codes (flow directions), not a field; a refusal
  // then suggests warping without interpolation.
  explicit GeoRasterFile(const std::string& path, bool codes = false);
  ~GeoRasterFile();
  GeoRasterFile(const GeoRasterFile&) = delete;
  GeoRasterFile& operator=(const GeoRasterFile&) = delete;

  const GridFrame& frame() const { return frame_; }
  // The cells of band 1 within the window.
  GeoRaster read(const Window& window) const;

 private:
  std::string path_;
  void* dataset_ = nullptr;
  GridFrame frame_;
};

// Stops unless the grid (the raster's, or its crop by --bbox) holds fewer
// than 2^30 cells, the most the terrain steps index.
void requireCellLimit(const std::string& path, const GridFrame& frame, bool cropped);

// The window of `frame` covering the box (degrees); throws Refusal when the
// box lies outside the grid or leaves fewer than 3 x 3 cells.
Window windowOfBox(const GridFrame& frame, double west, double south, double east, double north);

// The frame of a window of `frame`.
GridFrame frameOfWindow(const GridFrame& frame, const Window& window);

// Whether two frames describe the same cells (corners within a hundredth of a cell).
bool sameGrid(const GridFrame& a, const GridFrame& b);

}  // namespace kinflow
