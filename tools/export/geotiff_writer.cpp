#include "geotiff_writer.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/safe_files.h"
#include "month_peak.h"

namespace kinflow {

bool writePeakGeotiff(const ResultSet& results, const ResultMonth& m, const std::string& path,
                      std::string& error) {
  std::vector<float> peak;
  if (!monthPeak(results, m, peak, error)) return false;
  const RunParameters& p = results.params();

  // GDAL builds the file in memory; the bytes then go out through a file of
  // our own making, so no half-written GeoTIFF ever carries the final name.
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const std::string memPath = "/vsimem/kinflow-peak.tif";
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  char* options[] = {const_cast<char*>("COMPRESS=DEFLATE"), nullptr};
  GDALDatasetH ds = driver == nullptr ? nullptr
                                      : GDALCreate(driver, memPath.c_str(), p.nCol, p.nRow, 1,
                                                   GDT_Float32, options);
  if (ds == nullptr) {
    CPLPopErrorHandler();
    error = path + ": GDAL cannot create a GeoTIFF: " + CPLGetLastErrorMsg();
    return false;
  }
  // North-up: the first row is the northern edge of param.dat's grid.
  const double cell = 3.0 * p.topoScale / 3600.0;
  const double transform[6] = {static_cast<double>(p.swLon),
                               cell,
                               0.0,
                               static_cast<double>(p.swLat) + p.nRow * cell,
                               0.0,
                               -cell};
  GDALSetGeoTransform(ds, const_cast<double*>(transform));
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 4326);
  GDALSetSpatialRef(ds, srs);
  OSRDestroySpatialReference(srs);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, kFillValue);
  char description[64];
  std::snprintf(description, sizeof description,
                "largest daily maximum discharge %04d-%02d, m3 s-1", m.year, m.month);
  GDALSetDescription(band, description);
  GDALSetRasterUnitType(band, "m3 s-1");
  // Raster rows run from the south; the GeoTIFF's from the north.
  CPLErr status = CE_None;
  for (int row = 0; row < p.nRow && status == CE_None; ++row) {
    float* line = peak.data() + static_cast<size_t>(p.nRow - 1 - row) * p.nCol;
    status = GDALRasterIO(band, GF_Write, 0, row, p.nCol, 1, line, p.nCol, 1, GDT_Float32, 0, 0);
  }
  GDALClose(ds);
  vsi_l_offset size = 0;
  GByte* bytes = VSIGetMemFileBuffer(memPath.c_str(), &size, FALSE);
  if (status != CE_None || bytes == nullptr) {
    error = path + ": GDAL cannot write the GeoTIFF: " + CPLGetLastErrorMsg();
    VSIUnlink(memPath.c_str());
    CPLPopErrorHandler();
    return false;
  }
  CPLPopErrorHandler();
  // A failed write stops with its line (a Refusal) after the temporary is gone.
  struct Buffer {
    std::string name;
    ~Buffer() { VSIUnlink(name.c_str()); }
  } buffer{memPath};
  OutputSet set;
  set.addWhole(path, bytes, static_cast<std::size_t>(size));
  set.commit();
  return true;
}

}  // namespace kinflow
