// The topography files of a case: headerless little-endian 4-byte rasters,
// southernmost row first, and the river list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "case/run_parameters.h"
#include "geo_raster.h"

// `grid` is row-major with row 0 north. Throws Refusal naming the file.
void writeRasterFile(const std::string& path, const std::vector<float>& grid, int rows, int cols);
void writeRasterFile(const std::string& path, const std::vector<std::int32_t>& grid, int rows, int cols);

// One record of riverNumList.dat.
struct RiverRecord {
  int number = 0;
  int outletRow = 0;  // row 0 north
  int outletCol = 0;
  int cells = 0;      // cells of the basin
  int numberedCells = 0;  // cells carrying the number
  double areaKm2 = 0.0;
  double lengthKm = 0.0;  // longest flow path to the outlet
};

// "number row column cells numberedCells 0 area length", one river a line.
void writeRiverList(const std::string& path, const std::vector<RiverRecord>& rivers);

// Writes the whole text or throws Refusal naming the file.
void writeTextFile(const std::string& path, const std::string& text);

// param.dat's values for a case on grid `f`: placeholders for the forcing
// and span, the bundled example's physics; or, when `outDir` already holds a
// param.dat of the same grid, that file's values (`kept` set).
RunParameters caseParameters(const GridFrame& f, const std::string& outDir, bool& kept);

// The case's directories, its four rasters, river list and param.dat.
void writeCase(const std::filesystem::path& out, const std::vector<float>& modDem,
               const std::vector<std::int32_t>& flowDir, const std::vector<std::int32_t>& flowAcc,
               const std::vector<std::int32_t>& riverNum, const std::vector<RiverRecord>& records,
               const RunParameters& p, int rows, int cols);
