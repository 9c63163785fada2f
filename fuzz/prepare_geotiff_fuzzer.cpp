// kinflow-prepare's raster reader on a GeoTIFF (or anything GDAL takes) held
// in GDAL's memory files: a raster that is accepted has a frame kinflow can
// place, and a case on it is either refused by kinflow's own param.dat checks
// or read back by them with the same grid.
#include <cpl_vsi.h>

#include <cmath>
#include <cstdlib>

#include "case/param_file.h"
#include "case_files.h"
#include "fuzz_support.h"
#include "geo_raster.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory();
  const char* path = "/vsimem/fuzz.tif";
  VSILFILE* file = VSIFileFromMemBuffer(path, const_cast<GByte*>(data), size, FALSE);
  if (file == nullptr) return 0;
  VSIFCloseL(file);
  try {
    GeoRasterFile raster(path);
    const GridFrame& f = raster.frame();
    if (f.rows <= 0 || f.cols <= 0 || f.topoScale < 1 || !(f.cellDeg > 0.0)) std::abort();
    requireCellLimit(path, f, false);
    bool kept = false;
    const RunParameters p = caseParameters(f, "./no-case", /*classic=*/false, kept);
    requireCaseKinflowTakes(path, p);
    // kinflow would take this grid: its param.dat reads back the same.
    RunParameters back;
    std::string why;
    if (!parseRunParameters(formatParamFile(p), back, why) || back.nRow != f.rows ||
        back.nCol != f.cols || back.topoScale != f.topoScale || !std::isfinite(back.swLat) ||
        !std::isfinite(back.swLon)) {
      std::abort();
    }
    // Reading is bounded so that a large header costs no memory.
    if (static_cast<long long>(f.rows) * f.cols <= (1 << 16)) {
      const GeoRaster r = raster.read(Window{0, 0, f.rows, f.cols});
      if (r.values.size() != static_cast<std::size_t>(f.rows) * f.cols ||
          r.valid.size() != r.values.size()) {
        std::abort();
      }
    }
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  VSIUnlink(path);
  return 0;
}
