/*
 * Reads a headerless raster one row of nCol 4-byte values per call, in file order. The file is
 * first checked to be a regular file and long enough, then opened; any failure stops the run. Each
 * Raster owns its FILE handle and closes it when destroyed.
 */
#include "io/raster_file.h"

#include "base/console.h"
#include "base/input_file.h"
#include "base/safe_files.h"

namespace kinflow {

void requireRasterFile(const RasterName& raster, int nRow, int nCol) {
  const InputFile file = inspectInputFile(raster.path);
  if (file.kind == InputFile::kMissing) stopRun(raster.openFailure);
  if (!file.regular()) stopRun(notRegularLine(raster.path));
  // A 64-bit product, so a large grid cannot overflow int: 1000 x 2000 gives 8,000,000 bytes.
  const std::uint64_t expected = static_cast<std::uint64_t>(nRow) * nCol * 4;
  if (file.size < expected) {
    stopRun(joined(raster.path, ": expected ", expected, " bytes (", nRow, " x ", nCol,
                   " values of 4 bytes), found ", file.size));
  }
}

Raster::Raster(const RasterName& raster, int nRow, int nCol) : path_(raster.path), nCol_(nCol) {
  requireRasterFile(raster, nRow, nCol);
  InputFile info;
  file_ = openInputStream(path_, info);  // never blocks, should the file have changed since
  // Checked again at opening, since the file found above may have been replaced in between.
  if (file_ == nullptr && info.kind == InputFile::kNotRegular) stopRun(notRegularLine(path_));
  if (file_ == nullptr) stopRun(raster.openFailure);
}

Raster::~Raster() { std::fclose(file_); }

// values must hold nCol 4-byte slots; a short read stops the run.
void Raster::readInto(void* values) {
  if (std::fread(values, 4, nCol_, file_) != static_cast<std::size_t>(nCol_)) {
    stopRun(joined(path_, ": read failed"));
  }
}

}  // namespace kinflow
