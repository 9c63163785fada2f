// One NetCDF file of hourly runoff: the variable's grid, time stamps and
// attributes, and the reading of one hour's cropped grid.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bounded_worker.h"
#include "cf_time.h"

namespace kinflow {

// A regular axis as the forcing grid needs it: ascending from `first` (the
// south or west cell centre) in steps of `step`; `reversed` when the file
// stores it the other way.
struct RegularAxis {
  double first = 0.0;
  double step = 0.0;
  int size = 0;
  bool reversed = false;
  double last() const { return first + step * (size - 1); }
};

struct RunoffFile {
  std::string path;
  std::string var;
  RegularAxis lat, lon;
  Calendar calendar = Calendar::Mixed;
  std::vector<std::int64_t> stamps;  // calendar hour of every time step, in file order
  std::string units;                 // the variable's units attribute, empty when absent
  bool hasFill = false, hasMissing = false;
  double fill = 0.0, missing = 0.0;
  double scale = 1.0, offset = 0.0;  // packing: value = stored * scale + offset
  // What the file itself says its stored values can be: the range of an
  // integer type (of packed values, say), and valid_min, valid_max or
  // valid_range. A value read outside them is the library's fault on a
  // damaged file, not data.
  bool integral = false;
  double typeMin = 0.0, typeMax = 0.0;
  bool hasValidMin = false, hasValidMax = false;
  double validMin = 0.0, validMax = 0.0;
  // Layout of the variable: its dimensions in order and which are time, lat, lon.
  std::vector<std::size_t> dimLength;
  int timeDim = -1, latDim = -1, lonDim = -1;
  // Seconds of processor time one read may take in a child process; 0 when
  // the file is read in this process (classic files, whose length is checked).
  unsigned readLimit = 0;
};

// Opens `path`, finds `var` and its time, latitude and longitude coordinates
// and checks them (regular grid, whole hourly stamps increasing). Throws a
// Refusal naming the file and what is wrong. Only a regular file is opened; a
// classic file must be as long as its header declares; any other (NetCDF-4,
// HDF5) is read first in a child process bounded in time (see BoundedWorker).
RunoffFile scanRunoffFile(const std::string& path, const std::string& var);

// The same checks on a file's bytes in memory, named `name` in refusals (for
// the fuzzer; nothing here bounds the library's time).
RunoffFile scanRunoffBytes(const std::string& name, const void* bytes, std::size_t size,
                           const std::string& var);

// The cells of the forcing grid that are written: rows from the south,
// columns from the west; `col0` may lie outside the file's columns when the
// longitudes wrap around the globe.
struct Crop {
  int row0 = 0, rows = 0;
  int col0 = 0, cols = 0;
};

// Reads time step `t` of the crop from an open file, rows south first, each
// west to east; missing values (fill, missing_value, NaN) become NaN, packed
// values are unpacked. `buffer` is scratch space. A file read in a child
// process (readLimit > 0: NetCDF-4) is read twice, and refused when the two
// reads differ or a value read lies outside what the file says its values
// can be (its type, its valid range).
void readRunoffCrop(int ncid, int varid, const RunoffFile& file, std::size_t t, const Crop& crop,
                    std::vector<double>& out, std::vector<double>& buffer);

// readRunoffCrop by path, keeping the last file open between calls, in a
// child process when the file has a readLimit.
class RunoffReader {
 public:
  RunoffReader();
  ~RunoffReader();
  void read(const RunoffFile& file, std::size_t t, const Crop& crop, std::vector<double>& out);

 private:
  std::string openPath_;
  int ncid_ = -1;
  int varid_ = -1;
  std::vector<double> buffer_;
  std::unique_ptr<BoundedWorker> worker_;
};

}  // namespace kinflow
