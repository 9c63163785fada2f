// The topography files of a case: headerless little-endian 4-byte rasters,
// southernmost row first, and the river list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "case/run_parameters.h"
#include "geo_raster.h"

namespace kinflow {

// A raster's file bytes; `grid` is row-major with row 0 north.
template <typename T>
std::string rasterBytes(const std::vector<T>& grid, int rows, int cols);

// One record of riverNumList.dat.
struct RiverRecord {
  int number = 0;
  int outletRow = 0;  // row 0 north
  int outletCol = 0;
  int cells = 0;          // cells of the basin
  int numberedCells = 0;  // cells carrying the number
  double areaKm2 = 0.0;
  double lengthKm = 0.0;  // longest flow path to the outlet
};

// "number row column cells numberedCells 0 area length", one river a line.
std::string riverListText(const std::vector<RiverRecord>& rivers);

// param.dat's values for a case on grid `f`: placeholders for the forcing
// and span, the bundled example's physics; or, when `outDir` already holds a
// param.dat of the same grid, that file's values (`kept` set).
// Unless `classic`, a new case's param.dat takes the segments and step of
// kinflow.toml (case/case_settings.h).
RunParameters caseParameters(const GridFrame& f, const std::string& outDir, bool classic,
                             bool& kept);

// Stops, naming `source`, when kinflow would refuse the param.dat `p` (read
// with kinflow's own checks): a grid origin that is not a number, a grid
// reaching past a pole or wider than the globe...
void requireCaseKinflowTakes(const std::string& source, const RunParameters& p);

// The case's directories, then its four rasters, river list, kinflow.toml
// (`settings`, unless empty) and param.dat committed as one set (param.dat,
// which describes the others, last): a failure or a kill leaves the case as
// it was.
void writeCase(const std::filesystem::path& out, const std::vector<float>& modDem,
               const std::vector<std::int32_t>& flowDir, const std::vector<std::int32_t>& flowAcc,
               const std::vector<std::int32_t>& riverNum, const std::vector<RiverRecord>& records,
               const RunParameters& p, int rows, int cols, const std::string& settings);

}  // namespace kinflow
