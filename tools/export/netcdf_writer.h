// CF-1.8 NetCDF-4 file of a whole run's daily discharge.
#pragma once
#include <string>

#include "results.h"

namespace kinflow {

// Writes every month of `results` into `path` (which the caller has made a
// temporary name). False with one line in `error` on any failure; the
// caller removes the file then and must end with _exit: a dataset whose
// write failed is left open, and the HDF5 library's own exit handler would
// crash trying to flush it again.
bool writeNetcdf(const ResultSet& results, const std::string& path, std::string& error);

}  // namespace kinflow
