/*
 * Opens a raster through GDAL and accepts it only as a north-up, unrotated grid in geographic WGS
 * 84 (or NAD83) with square cells a whole multiple of 3 arc-seconds, stopping otherwise with a
 * gdalwarp command that would produce such a raster. The constructor records the grid as a
 * GridFrame; read then fetches a window of band 1 as doubles with a validity mask. windowOfBox
 * turns a longitude/latitude box into such a window, frameOfWindow gives the window's frame, and
 * sameGrid compares frames within a hundredth of a cell.
 */
#include "geo_raster.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "base/console.h"
#include "base/safe_files.h"

namespace kinflow {

namespace {

constexpr double kArcSecondsPerCell = 3.0;

// dataset_ holds the GDAL dataset untyped; this casts it back.
GDALDataset* asDataset(void* handle) { return static_cast<GDALDataset*>(handle); }

// Ten significant digits, with %g dropping trailing zeros.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string crsName(const OGRSpatialReference& srs) {
  const char* name = srs.GetName();
  return name != nullptr && *name != '\0' ? name : "unnamed";
}

// An exact match to WGS 84 ignoring axis order comes first; failing that, a datum under one of
// three WGS 84 names with the Greenwich meridian and degree units counts.
bool isWgs84Geographic(const OGRSpatialReference& srs) {
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                 "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  if (srs.IsSame(&wgs84, options)) return true;
  // Some writers name the same datum differently; what matters is the datum,
  // the meridian and degrees.
  const char* datum = srs.GetAttrValue("DATUM");
  const std::string d = datum != nullptr ? datum : "";
  const bool wgs84Datum = d == "WGS_1984" || d == "World Geodetic System 1984" || d == "WGS 84";
  return wgs84Datum && std::fabs(srs.GetPrimeMeridian()) < 1e-12 &&
         std::fabs(srs.GetAngularUnits() - 3.14159265358979323846 / 180.0) < 1e-12;
}

// Geographic NAD83: its offset from WGS 84 (about a metre) is far below a
// 3-arc-second cell, so US data in it are taken as they are.
bool isNad83Geographic(const OGRSpatialReference& srs) {
  const char* code = srs.GetAuthorityCode(nullptr);
  if (code != nullptr && std::string(code) == "4269") return true;
  const char* datum = srs.GetAttrValue("DATUM");
  const std::string d = datum != nullptr ? datum : "";
  return (d == "North_American_Datum_1983" || d == "North American Datum 1983") &&
         std::fabs(srs.GetPrimeMeridian()) < 1e-12 &&
         std::fabs(srs.GetAngularUnits() - 3.14159265358979323846 / 180.0) < 1e-12;
}

// The command that makes a usable raster of `path`: geographic WGS 84, north
// up, square cells of `seconds` arc-seconds (a whole multiple of 3).
// Directions are codes, never to be interpolated.
std::string warpCommand(const std::string& path, double seconds, bool codes) {
  // Rounded to the nearest multiple of 3, at least 3: 10 arc-seconds gives 9, 1 gives 3.
  const double whole = std::max(1.0, std::round(seconds / kArcSecondsPerCell)) * kArcSecondsPerCell;
  char size[40];
  std::snprintf(size, sizeof size, "%.12g", whole / 3600.0);
  std::string out = path;
  const std::size_t dot = out.find_last_of('.');
  const std::size_t slash = out.find_last_of('/');
  // The extension is cut only when its dot follows the last slash: a/b.tif becomes a/b_wgs84.tif,
  // while a.d/b keeps its name.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
  return std::string("; gdalwarp -t_srs EPSG:4326 -tr ") + size + " " + size + " -r " +
         (codes ? "near" : "bilinear") + " " + path + " " + out + "_wgs84.tif makes a usable one";
}

}  // namespace

std::string GridFrame::describe() const {
  return std::to_string(rows) + " x " + std::to_string(cols) + " cells of " +
         number(cellDeg * 3600.0) + " arc-seconds, north-west corner " + number(northDeg) + ", " +
         number(westDeg);
}

GeoRasterFile::GeoRasterFile(const std::string& path, bool codes) : path_(path) {
  // The static's initialiser runs once per process, so drivers are registered and the handler set
  // on the first open only.
  static const bool registered = [] {
    GDALAllRegister();
    // GDAL's own messages would go to standard error; the refusals say it in one line.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)registered;

  // GDAL would open a FIFO and wait for a writer: a file of the file system
  // is looked at first, opened without blocking. GDAL's own virtual files
  // (/vsimem/, /vsizip/...) are not the operating system's to look at.
  if (path.rfind("/vsi", 0) != 0) {
    InputFile file;
    const int fd = openInput(path, file);
    // Only the kind found is used; the descriptor is closed at once.
    if (fd >= 0) ::close(fd);
    if (file.kind == InputFile::kNotRegular) stopRun(notRegularLine(path));
  }

  CPLErrorReset();
  dataset_ = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (dataset_ == nullptr) {
    const std::string why = CPLGetLastErrorMsg();
    stopRun(path + ": cannot open as a raster" + (why.empty() ? "" : " (" + why + ")"));
  }
  GDALDataset* ds = asDataset(dataset_);
  if (ds->GetRasterCount() < 1) stopRun(path + ": holds no raster band");

  const OGRSpatialReference* srs = ds->GetSpatialRef();
  const std::string needed = "; needs geographic WGS 84 (EPSG:4326)";
  double gt[6];
  const bool georeferenced = ds->GetGeoTransform(gt) == CE_None;
  // The cell size a warped copy should have: this raster's own where it is
  // in degrees, else 3 arc-seconds.
  double seconds = kArcSecondsPerCell;
  if (georeferenced && srs != nullptr && srs->IsGeographic() && gt[1] > 0.0) {
    seconds = std::min(gt[1], std::fabs(gt[5])) * 3600.0;
  }
  // Built before the checks so every refusal can end with the same suggestion.
  const std::string warp = warpCommand(path, seconds, codes);
  if (srs == nullptr || srs->IsEmpty())
    stopRun(path + ": has no coordinate reference system" + needed + warp);
  if (srs->IsProjected())
    stopRun(path + ": is in the projected system " + crsName(*srs) + needed + warp);
  if (!srs->IsGeographic()) stopRun(path + ": is in the system " + crsName(*srs) + needed + warp);
  // NAD83 is tested before WGS 84 and only noted; any other geographic system stops.
  if (isNad83Geographic(*srs)) {
    sayLine(path +
            ": in geographic NAD83 (EPSG:4269), taken as WGS 84: the two differ by about a "
            "metre, far below a 3-arc-second cell");
  } else if (!isWgs84Geographic(*srs)) {
    stopRun(path + ": is in the geographic system " + crsName(*srs) + needed + warp);
  }

  if (!georeferenced) stopRun(path + ": has no georeferencing" + needed + warp);
  if (gt[2] != 0.0 || gt[4] != 0.0) {
    stopRun(path + ": the grid is rotated (geotransform rotation terms " + number(gt[2]) + " and " +
            number(gt[4]) + "); needs a north-up grid without rotation" + warp);
  }
  // A north-up grid has a negative pixel height; the negated test also stops on NaN.
  if (!(gt[5] < 0.0)) {
    stopRun(path + ": rows run from south to north (pixel height " + number(gt[5]) +
            "); needs a north-up grid" + warp);
  }
  const double width = gt[1];
  const double height = -gt[5];
  // Width and height must agree to one part in a billion.
  if (!(width > 0.0) || std::fabs(width - height) > 1e-9 * width) {
    stopRun(path + ": pixels are " + number(width * 3600.0) + " arc-seconds wide and " +
            number(height * 3600.0) + " high; needs square pixels" + warp);
  }
  // Cell size in 3-arc-second units: 3 arc-seconds gives 1, 30 gives 10; the upper bound 432000 is
  // 360 degrees.
  const double multiple = width * 3600.0 / kArcSecondsPerCell;
  const double whole = std::round(multiple);
  if (whole < 1.0 || whole > 432000.0 || std::fabs(multiple - whole) > 1e-6) {
    stopRun(path + ": pixels are " + number(width * 3600.0) +
            " arc-seconds; needs a whole multiple of 3 arc-seconds" + warp);
  }
  frame_.rows = ds->GetRasterYSize();
  frame_.cols = ds->GetRasterXSize();
  frame_.westDeg = gt[0];
  frame_.northDeg = gt[3];
  frame_.topoScale = static_cast<int>(whole);
  // cellDeg is rebuilt from the whole multiple, so the stored size drops the geotransform's
  // rounding noise.
  frame_.cellDeg = whole * kArcSecondsPerCell / 3600.0;
}

void requireCellLimit(const std::string& path, const GridFrame& frame, bool cropped) {
  // The product is formed in long long so it cannot overflow before the comparison; the limit is
  // half of INT_MAX.
  if (static_cast<long long>(frame.rows) * frame.cols > INT_MAX / 2) {
    stopRun(path + ": " + std::to_string(frame.rows) + " x " + std::to_string(frame.cols) +
            " cells" + (cropped ? " within --bbox" : "") + "; needs fewer than " +
            std::to_string(INT_MAX / 2) +
            (cropped ? " (a smaller --bbox)" : " (crop it with --bbox)"));
  }
}

GeoRasterFile::~GeoRasterFile() { GDALClose(asDataset(dataset_)); }

GeoRaster GeoRasterFile::read(const Window& window) const {
  GDALRasterBand* band = asDataset(dataset_)->GetRasterBand(1);
  GeoRaster raster;
  raster.frame = frameOfWindow(frame_, window);
  const std::size_t n = static_cast<std::size_t>(window.rows) * window.cols;
  raster.values.resize(n);
  // RasterIO converts band 1's values to doubles whatever the band's type; spacing 0 means packed
  // rows of window.cols values.
  if (band->RasterIO(GF_Read, window.col0, window.row0, window.cols, window.rows,
                     raster.values.data(), window.cols, window.rows, GDT_Float64, 0, 0,
                     nullptr) != CE_None) {
    stopRun(path_ + ": cannot read (" + CPLGetLastErrorMsg() + ")");
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  raster.valid.assign(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = raster.values[i];
    // NaN and the band's nodata value, when it has one, are marked invalid; the values stay as
    // read.
    if (std::isnan(v) || (hasNoData && v == noData)) raster.valid[i] = 0;
  }
  return raster;
}

Window windowOfBox(const GridFrame& frame, double west, double south, double east, double north) {
  if (!(west < east) || !(south < north)) {
    stopRun("--bbox " + number(west) + " " + number(south) + " " + number(east) + " " +
            number(north) + ": needs west < east and south < north");
  }
  // Cells that the box touches; a box edge within a millionth of a cell of
  // a cell edge counts as on it.
  const double slack = 1e-6;
  // Example: westDeg 10, cellDeg 0.01 and a box from 10.025 to 10.1 give col0 = 2 and col1 = 10,
  // eight columns; the slack keeps a quotient that rounding leaves a hair past a whole number from
  // adding or dropping a cell.
  const long long col0 = std::max(
      0LL, static_cast<long long>(std::floor((west - frame.westDeg) / frame.cellDeg + slack)));
  const long long col1 = std::min<long long>(
      frame.cols,
      static_cast<long long>(std::ceil((east - frame.westDeg) / frame.cellDeg - slack)));
  const long long row0 = std::max(
      0LL, static_cast<long long>(std::floor((frame.northDeg - north) / frame.cellDeg + slack)));
  const long long row1 = std::min<long long>(
      frame.rows,
      static_cast<long long>(std::ceil((frame.northDeg - south) / frame.cellDeg - slack)));
  // Also stops a box outside the grid, where the clamped bounds cross.
  if (col1 - col0 < 3 || row1 - row0 < 3) {
    stopRun("--bbox " + number(west) + " " + number(south) + " " + number(east) + " " +
            number(north) + ": leaves fewer than 3 x 3 cells of the grid (" + frame.describe() +
            ")");
  }
  return Window{static_cast<int>(row0), static_cast<int>(col0), static_cast<int>(row1 - row0),
                static_cast<int>(col1 - col0)};
}

GridFrame frameOfWindow(const GridFrame& frame, const Window& window) {
  GridFrame f = frame;
  f.rows = window.rows;
  f.cols = window.cols;
  // Rows count down from the north edge, so the window's north edge moves south by row0 cells.
  f.westDeg = frame.westDeg + window.col0 * frame.cellDeg;
  f.northDeg = frame.northDeg - window.row0 * frame.cellDeg;
  return f;
}

bool sameGrid(const GridFrame& a, const GridFrame& b) {
  // Positions must agree within a hundredth of a's cell; rows, columns and scale exactly.
  const double tolerance = 0.01 * a.cellDeg;
  return a.rows == b.rows && a.cols == b.cols && a.topoScale == b.topoScale &&
         std::fabs(a.westDeg - b.westDeg) < tolerance &&
         std::fabs(a.northDeg - b.northDeg) < tolerance;
}

}  // namespace kinflow
