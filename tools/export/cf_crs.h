// The coordinate reference system of every kinflow grid, as the CF grid
// mapping variable "crs" that GIS tools (GDAL among them) read: WGS 84
// latitude and longitude, EPSG:4326.
#pragma once

namespace kinflow {

// The WKT of EPSG:4326.
extern const char* const kWgs84Wkt;

// Defines the scalar int variable "crs" with its attributes in define mode;
// returns the first NetCDF status that is not NC_NOERR (else NC_NOERR).
// Data variables name it with grid_mapping = "crs".
int defineWgs84Crs(int ncid, int* varid);

}  // namespace kinflow
