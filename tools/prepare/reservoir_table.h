// kinflow-prepare --reservoirs TABLE: a structures file from a table of
// reservoirs and lakes in the fields of the common global databases, with
// stated defaults for what such a table does not hold (docs/regulated-rivers.md).
//   id, name, lat, lon (degrees), capacity_mcm (million m3; empty or 0 for a
//   lake), area_km2, mean_discharge_m3s, catchment_km2 (optional)
#pragma once
#include <string>

namespace kinflow {

// The structures file's text for the table at `path`; stops the run naming
// the row and column of the first fault.
std::string structuresFromTable(const std::string& path);

}  // namespace kinflow
