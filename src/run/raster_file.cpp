#include "run/raster_file.h"

#include <sys/stat.h>

#include "base/console.h"

Raster::Raster(const char* path, const char* openFailure, int nRow, int nCol)
    : path_(path), nCol_(nCol), file_(std::fopen(path, "rb")) {
  if (file_ == nullptr) stopRun(openFailure);
  const std::uint64_t expected = static_cast<std::uint64_t>(nRow) * nCol * 4;
  struct stat info;
  const std::uint64_t found =
      fstat(fileno(file_), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (found < expected) {
    std::fclose(file_);
    stopRun(joined(path_, ": expected ", expected, " bytes (", nRow, " x ", nCol,
                   " values of 4 bytes), found ", found));
  }
}

Raster::~Raster() { std::fclose(file_); }

void Raster::readInto(void* values) {
  if (std::fread(values, 4, nCol_, file_) != static_cast<std::size_t>(nCol_)) {
    stopRun(joined(path_, ": read failed"));
  }
}
