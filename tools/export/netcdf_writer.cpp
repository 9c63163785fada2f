#include "netcdf_writer.h"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "cf_crs.h"
#include "netcdf_calls.h"

namespace kinflow {

namespace {

const char* const kStandardName = "water_volume_transport_in_river_channel";

using Nc = NetcdfCalls;

void textAtt(Nc& nc, int ncid, int var, const char* name, const std::string& value) {
  nc.ok(nc_put_att_text(ncid, var, name, value.size(), value.c_str()), name);
}

void intAtt(Nc& nc, int ncid, const char* name, int value) {
  nc.ok(nc_put_att_int(ncid, NC_GLOBAL, name, NC_INT, 1, &value), name);
}

void floatAtt(Nc& nc, int ncid, const char* name, float value) {
  nc.ok(nc_put_att_float(ncid, NC_GLOBAL, name, NC_FLOAT, 1, &value), name);
}

void doubleAtt(Nc& nc, int ncid, const char* name, double value) {
  nc.ok(nc_put_att_double(ncid, NC_GLOBAL, name, NC_DOUBLE, 1, &value), name);
}

// The 23 values of param.dat, with the types the simulator reads them as.
void parameterAtts(Nc& nc, int ncid, const RunParameters& p) {
  intAtt(nc, ncid, "kinflow_topoScale", p.topoScale);
  intAtt(nc, ncid, "kinflow_nCol", p.nCol);
  intAtt(nc, ncid, "kinflow_nRow", p.nRow);
  floatAtt(nc, ncid, "kinflow_swLon", p.swLon);
  floatAtt(nc, ncid, "kinflow_swLat", p.swLat);
  intAtt(nc, ncid, "kinflow_inCol", p.inCol);
  intAtt(nc, ncid, "kinflow_inRow", p.inRow);
  floatAtt(nc, ncid, "kinflow_lonRes", p.lonRes);
  floatAtt(nc, ncid, "kinflow_latRes", p.latRes);
  floatAtt(nc, ncid, "kinflow_inLon0", p.inLon0);
  floatAtt(nc, ncid, "kinflow_inLat0", p.inLat0);
  intAtt(nc, ncid, "kinflow_inputInterval", p.inputInterval);
  intAtt(nc, ncid, "kinflow_startYear", p.startYear);
  intAtt(nc, ncid, "kinflow_endYear", p.endYear);
  intAtt(nc, ncid, "kinflow_startMonth", p.startMonth);
  intAtt(nc, ncid, "kinflow_endMonth", p.endMonth);
  intAtt(nc, ncid, "kinflow_timeStep", p.timeStep);
  intAtt(nc, ncid, "kinflow_spaceSteps", p.spaceSteps);
  doubleAtt(nc, ncid, "kinflow_weight", p.weight);
  doubleAtt(nc, ncid, "kinflow_nSlope", p.nSlope);
  doubleAtt(nc, ncid, "kinflow_nChannel", p.nChannel);
  intAtt(nc, ncid, "kinflow_areaThreshold", p.areaThreshold);
  doubleAtt(nc, ncid, "kinflow_initRunoff", p.initRunoff);
}

std::string utcNow() {
  char buf[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

int coordinate(Nc& nc, int ncid, const char* name, int dim, int bndsDim, const char* standardName,
               const char* longName, const char* units, const char* axis) {
  int var = -1;
  nc.ok(nc_def_var(ncid, name, NC_DOUBLE, 1, &dim, &var), name);
  textAtt(nc, ncid, var, "standard_name", standardName);
  textAtt(nc, ncid, var, "long_name", longName);
  textAtt(nc, ncid, var, "units", units);
  textAtt(nc, ncid, var, "axis", axis);
  textAtt(nc, ncid, var, "bounds", std::string(name) + "_bnds");
  int bdims[2] = {dim, bndsDim};
  int bvar = -1;
  nc.ok(nc_def_var(ncid, (std::string(name) + "_bnds").c_str(), NC_DOUBLE, 2, bdims, &bvar), name);
  return var;
}

int discharge(Nc& nc, int ncid, const char* name, const int dims[3], const char* longName,
              const char* cellMethods, const RunParameters& p) {
  int var = -1;
  nc.ok(nc_def_var(ncid, name, NC_FLOAT, 3, dims, &var), name);
  // Day layers, in tiles small enough for the default chunk cache.
  size_t chunks[3] = {1, static_cast<size_t>(std::min(p.nRow, 256)),
                      static_cast<size_t>(std::min(p.nCol, 256))};
  nc.ok(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunks), "nc_def_var_chunking");
  // Most cells hold the fill value, which shuffle plus deflate packs away.
  nc.ok(nc_def_var_deflate(ncid, var, 1, 1, 4), "nc_def_var_deflate");
  const float fill = kFillValue;
  nc.ok(nc_def_var_fill(ncid, var, NC_FILL, &fill), "_FillValue");
  textAtt(nc, ncid, var, "standard_name", kStandardName);
  textAtt(nc, ncid, var, "long_name", longName);
  textAtt(nc, ncid, var, "units", "m3 s-1");
  textAtt(nc, ncid, var, "cell_methods", cellMethods);
  textAtt(nc, ncid, var, "grid_mapping", "crs");
  return var;
}

}  // namespace

bool writeNetcdf(const ResultSet& results, const std::string& path, std::string& error) {
  const RunParameters& p = results.params();
  const GridAxes& axes = results.axes();
  const MonthSpan& months = results.months();
  size_t dayCount = 0;
  for (const ResultMonth m : months) dayCount += static_cast<size_t>(m.days);

  Nc nc;
  errno = 0;
  int ncid = -1;
  if (!nc.ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), "nc_create")) {
    error = nc.line(path);
    return false;
  }

  int timeDim = -1, latDim = -1, lonDim = -1, bndsDim = -1;
  nc.ok(nc_def_dim(ncid, "time", dayCount, &timeDim), "time");
  nc.ok(nc_def_dim(ncid, "lat", static_cast<size_t>(p.nRow), &latDim), "lat");
  nc.ok(nc_def_dim(ncid, "lon", static_cast<size_t>(p.nCol), &lonDim), "lon");
  nc.ok(nc_def_dim(ncid, "bnds", 2, &bndsDim), "bnds");

  char since[48];
  std::snprintf(since, sizeof since, "days since %04d-%02d-01", months.front().year,
                months.front().month);
  int timeVar = coordinate(nc, ncid, "time", timeDim, bndsDim, "time", "time", since, "T");
  // The run's calendar: the model's, whose February always has 28 days, or
  // the standard one, with 29 in leap years.
  const bool standard = months.calendar() == CalendarKind::Standard;
  textAtt(nc, ncid, timeVar, "calendar", standard ? "standard" : "noleap");
  int latVar = coordinate(nc, ncid, "lat", latDim, bndsDim, "latitude", "latitude of cell centre",
                          "degrees_north", "Y");
  int lonVar = coordinate(nc, ncid, "lon", lonDim, bndsDim, "longitude", "longitude of cell centre",
                          "degrees_east", "X");

  int crsVar = -1;
  nc.ok(defineWgs84Crs(ncid, &crsVar), "crs");
  const int dims[3] = {timeDim, latDim, lonDim};
  int meanVar = discharge(nc, ncid, "discharge_mean", dims, "daily mean river discharge",
                          "time: mean (interval: 1 hour)", p);
  int maxVar =
      discharge(nc, ncid, "discharge_max", dims, "largest hourly river discharge of the day",
                "time: mean (interval: 1 hour) time: maximum", p);

  textAtt(nc, ncid, NC_GLOBAL, "Conventions", "CF-1.8");
  textAtt(nc, ncid, NC_GLOBAL, "title", "kinflow river discharge");
  textAtt(nc, ncid, NC_GLOBAL, "source",
          "kinflow: kinematic-wave river routing on a lat-lon D8 grid");
  textAtt(nc, ncid, NC_GLOBAL, "history", utcNow() + " kinflow-export");
  textAtt(
      nc, ncid, NC_GLOBAL, "comment",
      standard
          ? "Daily statistics of the hourly outlet discharge of each simulated cell; cells not on a selected "
            "river hold _FillValue. The run's calendar is the standard one: a leap year's February has 29 "
            "days. Attributes kinflow_* repeat the run's param.dat."
          : "Daily statistics of the hourly outlet discharge of each simulated cell; cells not on a selected "
            "river hold _FillValue. The model calendar has no leap days. Attributes kinflow_* repeat the "
            "run's param.dat.");
  parameterAtts(nc, ncid, p);
  nc.ok(nc_enddef(ncid), "nc_enddef");

  // Coordinates with their cell bounds.
  const double half = axes.cellDeg / 2.0;
  std::vector<double> latBnds, lonBnds;
  for (double c : axes.lat) latBnds.insert(latBnds.end(), {c - half, c + half});
  for (double c : axes.lon) lonBnds.insert(lonBnds.end(), {c - half, c + half});
  std::vector<double> time, timeBnds;
  int offset = 0;
  for (const ResultMonth m : months) {
    for (int d = 0; d < m.days; ++d) {
      const double start = offset + d;
      time.push_back(start + 0.5);  // midday: the middle of the day the statistic covers
      timeBnds.insert(timeBnds.end(), {start, start + 1.0});
    }
    offset += m.days;
  }
  int latBndsVar = -1, lonBndsVar = -1, timeBndsVar = -1;
  nc.ok(nc_inq_varid(ncid, "lat_bnds", &latBndsVar), "lat_bnds");
  nc.ok(nc_inq_varid(ncid, "lon_bnds", &lonBndsVar), "lon_bnds");
  nc.ok(nc_inq_varid(ncid, "time_bnds", &timeBndsVar), "time_bnds");
  if (!nc.failed()) {
    nc.ok(nc_put_var_double(ncid, latVar, axes.lat.data()), "lat");
    nc.ok(nc_put_var_double(ncid, lonVar, axes.lon.data()), "lon");
    nc.ok(nc_put_var_double(ncid, timeVar, time.data()), "time");
    nc.ok(nc_put_var_double(ncid, latBndsVar, latBnds.data()), "lat_bnds");
    nc.ok(nc_put_var_double(ncid, lonBndsVar, lonBnds.data()), "lon_bnds");
    nc.ok(nc_put_var_double(ncid, timeBndsVar, timeBnds.data()), "time_bnds");
  }

  // A raster layer is already [lat ascending][lon ascending]: copy as is.
  std::vector<float> layer;
  size_t t = 0;
  for (const ResultMonth m : months) {
    if (nc.failed()) break;
    LayerReader mean(results.rasterPath(m, Raster::DailyMean), results.layerSize());
    LayerReader max(results.rasterPath(m, Raster::DailyMax), results.layerSize());
    for (int d = 0; d < m.days && !nc.failed(); ++d, ++t) {
      const size_t start[3] = {t, 0, 0};
      const size_t count[3] = {1, static_cast<size_t>(p.nRow), static_cast<size_t>(p.nCol)};
      if (!mean.next(layer, error)) {
        nc_close(ncid);
        return false;
      }
      nc.ok(nc_put_vara_float(ncid, meanVar, start, count, layer.data()), "discharge_mean");
      if (!max.next(layer, error)) {
        nc_close(ncid);
        return false;
      }
      nc.ok(nc_put_vara_float(ncid, maxVar, start, count, layer.data()), "discharge_max");
    }
  }

  // After a failed write HDF5 can neither close nor abort the file without
  // crashing, so it is left open and the caller ends the process at once.
  if (!nc.failed()) nc.ok(nc_close(ncid), "nc_close");
  if (nc.failed()) {
    error = nc.line(path);
    return false;
  }
  return true;
}

}  // namespace kinflow
