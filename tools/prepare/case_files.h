// The topography files of a case: headerless little-endian 4-byte rasters,
// southernmost row first, and the river list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
