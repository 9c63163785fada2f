#include "cf_crs.h"

#include <netcdf.h>

#include <cstring>

namespace kinflow {

const char* const kWgs84Wkt =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
    "AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
    "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
    "AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]";

int defineWgs84Crs(int ncid, int* varid) {
  int status = nc_def_var(ncid, "crs", NC_INT, 0, nullptr, varid);
  const auto text = [&](const char* name, const char* value) {
    if (status == NC_NOERR) status = nc_put_att_text(ncid, *varid, name, std::strlen(value), value);
  };
  const auto number = [&](const char* name, double value) {
    if (status == NC_NOERR) status = nc_put_att_double(ncid, *varid, name, NC_DOUBLE, 1, &value);
  };
  text("grid_mapping_name", "latitude_longitude");
  number("semi_major_axis", 6378137.0);
  number("inverse_flattening", 298.257223563);
  number("longitude_of_prime_meridian", 0.0);
  text("crs_wkt", kWgs84Wkt);
  text("long_name", "WGS 84 latitude and longitude (EPSG:4326)");
  return status;
}

}  // namespace kinflow
