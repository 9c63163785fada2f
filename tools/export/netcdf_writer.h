// CF-1.8 NetCDF-4 file of a whole run's daily discharge.
#pragma once
#include <string>

#include "results.h"

// Writes every month of `results` into `path` (which the caller has made a
// temporary name). False with one line in `error` on any failure; the
// caller removes the file then.
bool writeNetcdf(const ResultSet& results, const std::string& path, std::string& error);
