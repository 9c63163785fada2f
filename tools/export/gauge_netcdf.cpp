#include "gauge_netcdf.h"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cf_crs.h"
#include "netcdf_calls.h"

namespace kinflow {

namespace {

using Nc = NetcdfCalls;

void text(Nc& nc, int ncid, int var, const char* name, const std::string& value) {
  nc.ok(nc_put_att_text(ncid, var, name, value.size(), value.c_str()), name);
}

int variable(Nc& nc, int ncid, const char* name, nc_type type, std::vector<int> dims,
             const char* longName, const char* units) {
  int var = -1;
  nc.ok(nc_def_var(ncid, name, type, static_cast<int>(dims.size()), dims.data(), &var), name);
  text(nc, ncid, var, "long_name", longName);
  if (units != nullptr) text(nc, ncid, var, "units", units);
  return var;
}

}  // namespace

bool readGaugeSeries(const ResultSet& results, const std::vector<PlacedGauge>& gauges,
                     std::vector<float>& values, std::string& error) {
  std::vector<std::string> names;
  for (const PlacedGauge& g : gauges) names.push_back(g.point.name);
  return readGaugeCsvs(results, names, true, values, error);
}

bool writeGaugeNetcdf(const ResultSet& results, const std::vector<PlacedGauge>& gauges,
                      const std::vector<float>& values, const std::string& path,
                      std::string& error) {
  const MonthSpan& months = results.months();
  const std::size_t n = gauges.size();
  const std::size_t hours = values.size() / n;

  Nc nc;
  int ncid = -1;
  if (!nc.ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), "nc_create")) {
    error = nc.line(path);
    return false;
  }
  int stationDim = -1, timeDim = -1, bndsDim = -1;
  nc.ok(nc_def_dim(ncid, "station", n, &stationDim), "station");
  nc.ok(nc_def_dim(ncid, "time", hours, &timeDim), "time");
  nc.ok(nc_def_dim(ncid, "nv", 2, &bndsDim), "nv");

  char since[64];
  std::snprintf(since, sizeof since, "hours since %04d-%02d-01 00:00:00", months.front().year,
                months.front().month);
  const int timeVar = variable(nc, ncid, "time", NC_DOUBLE, {timeDim}, "time", since);
  text(nc, ncid, timeVar, "standard_name", "time");
  const bool standard = months.calendar() == CalendarKind::Standard;
  text(nc, ncid, timeVar, "calendar", standard ? "standard" : "noleap");
  text(nc, ncid, timeVar, "axis", "T");
  text(nc, ncid, timeVar, "bounds", "time_bnds");
  const int boundsVar =
      variable(nc, ncid, "time_bnds", NC_DOUBLE, {timeDim, bndsDim}, "hour covered", nullptr);
  // A string variable: netCDF readers (xarray among them) decode it as text.
  const int nameVar =
      variable(nc, ncid, "station_name", NC_STRING, {stationDim}, "gauge name", nullptr);
  text(nc, ncid, nameVar, "cf_role", "timeseries_id");
  const int latVar = variable(nc, ncid, "lat", NC_DOUBLE, {stationDim},
                              "latitude of the river cell's centre", "degrees_north");
  text(nc, ncid, latVar, "standard_name", "latitude");
  const int lonVar = variable(nc, ncid, "lon", NC_DOUBLE, {stationDim},
                              "longitude of the river cell's centre", "degrees_east");
  text(nc, ncid, lonVar, "standard_name", "longitude");
  const int pointLatVar = variable(nc, ncid, "gauge_lat", NC_DOUBLE, {stationDim},
                                   "latitude of the gauge as given", "degrees_north");
  const int pointLonVar = variable(nc, ncid, "gauge_lon", NC_DOUBLE, {stationDim},
                                   "longitude of the gauge as given", "degrees_east");
  const int rowVar = variable(nc, ncid, "grid_row", NC_INT, {stationDim},
                              "grid row of the river cell, 0 northernmost", nullptr);
  const int colVar = variable(nc, ncid, "grid_col", NC_INT, {stationDim},
                              "grid column of the river cell, 0 westernmost", nullptr);
  const int riverVar =
      variable(nc, ncid, "river", NC_INT, {stationDim}, "river number of the cell", nullptr);
  const int areaVar = variable(nc, ncid, "upstream_area", NC_DOUBLE, {stationDim},
                               "area draining through the cell", "km2");
  const int distVar = variable(nc, ncid, "snap_distance", NC_DOUBLE, {stationDim},
                               "distance from the gauge's nearest cell to the river cell", "1");
  text(nc, ncid, distVar, "comment", "in grid cells, centre to centre");
  const int qVar = variable(nc, ncid, "discharge", NC_FLOAT, {stationDim, timeDim},
                            "hourly mean discharge at the gauge", "m3 s-1");
  text(nc, ncid, qVar, "standard_name", "water_volume_transport_in_river_channel");
  text(nc, ncid, qVar, "coordinates", "time lat lon station_name");
  text(nc, ncid, qVar, "cell_methods", "time: mean");
  text(nc, ncid, qVar, "grid_mapping", "crs");
  int crsVar = -1;
  nc.ok(defineWgs84Crs(ncid, &crsVar), "crs");
  text(nc, ncid, NC_GLOBAL, "Conventions", "CF-1.8");
  text(nc, ncid, NC_GLOBAL, "featureType", "timeSeries");
  text(nc, ncid, NC_GLOBAL, "title", "kinflow hourly discharge at gauges");
  text(nc, ncid, NC_GLOBAL, "source", "kinflow gauge series, output/YYYYMM_gauges.csv");
  text(
      nc, ncid, NC_GLOBAL, "comment",
      standard
          ? "Each value is the mean outflow of the gauge's river cell over the hour given by time_bnds. "
            "The run's calendar is the standard one: a leap year's February has 29 days."
          : "Each value is the mean outflow of the gauge's river cell over the hour given by time_bnds. "
            "The model calendar has no leap days.");
  nc.ok(nc_enddef(ncid), "nc_enddef");

  std::vector<double> time(hours), bounds(2 * hours);
  for (std::size_t t = 0; t < hours; ++t) {
    time[t] = static_cast<double>(t) + 0.5;
    bounds[2 * t] = static_cast<double>(t);
    bounds[2 * t + 1] = static_cast<double>(t) + 1.0;
  }
  nc.ok(nc_put_var_double(ncid, timeVar, time.data()), "time");
  nc.ok(nc_put_var_double(ncid, boundsVar, bounds.data()), "time_bnds");
  for (std::size_t g = 0; g < n && !nc.failed(); ++g) {
    const PlacedGauge& p = gauges[g];
    const std::size_t at[2] = {g, 0};
    const char* name = p.point.name.c_str();
    nc.ok(nc_put_var1_string(ncid, nameVar, at, &name), "station_name");
    const double lat = p.lat, lon = p.lon;
    const double area = p.upstreamKm2;
    nc.ok(nc_put_var1_double(ncid, latVar, at, &lat), "lat");
    nc.ok(nc_put_var1_double(ncid, lonVar, at, &lon), "lon");
    nc.ok(nc_put_var1_double(ncid, pointLatVar, at, &p.point.lat), "gauge_lat");
    nc.ok(nc_put_var1_double(ncid, pointLonVar, at, &p.point.lon), "gauge_lon");
    nc.ok(nc_put_var1_int(ncid, rowVar, at, &p.choice.row), "grid_row");
    nc.ok(nc_put_var1_int(ncid, colVar, at, &p.choice.col), "grid_col");
    nc.ok(nc_put_var1_int(ncid, riverVar, at, &p.riverNum), "river");
    nc.ok(nc_put_var1_double(ncid, areaVar, at, &area), "upstream_area");
    nc.ok(nc_put_var1_double(ncid, distVar, at, &p.choice.distance), "snap_distance");
    std::vector<float> series(hours);
    for (std::size_t t = 0; t < hours; ++t) series[t] = values[t * n + g];
    const std::size_t count2[2] = {1, hours};
    nc.ok(nc_put_vara_float(ncid, qVar, at, count2, series.data()), "discharge");
  }
  nc.ok(nc_close(ncid), "nc_close");
  if (nc.failed()) {
    error = nc.line(path);
    return false;
  }
  return true;
}

}  // namespace kinflow
