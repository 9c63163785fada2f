#include "run/setup.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/text_tokens.h"

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

// A headerless raster of nRow x nCol 4-byte values, southernmost row first,
// read one grid row per call.
class Raster {
 public:
  Raster(const char* path, const char* openFailure, int nRow, int nCol)
      : path_(path), nCol_(nCol), file_(std::fopen(path, "rb")) {
    if (file_ == nullptr) stopRun(openFailure);
    const std::uint64_t expected = static_cast<std::uint64_t>(nRow) * nCol * 4;
    struct stat info;
    const std::uint64_t found =
        fstat(fileno(file_), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (found < expected) {
      std::fclose(file_);
      stopRun(joined(path_, ": expected ", expected, " bytes (", nRow, " x ", nCol,
                     " values of 4 bytes), found ", found));
    }
  }
  ~Raster() { std::fclose(file_); }
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  template <typename T>
  void readRow(std::vector<T>& row) {
    static_assert(sizeof(T) == 4, "raster values are 4 bytes");
    row.resize(nCol_);
    if (std::fread(row.data(), 4, row.size(), file_) != row.size()) {
      stopRun(joined(path_, ": read failed"));
    }
  }

 private:
  const char* path_;
  int nCol_;
  std::FILE* file_;
};

// Rows of value-initialised records; a grid too large for memory is one line.
template <typename Record>
void allocateRows(std::vector<std::vector<Record>>& grid, int nRow, int nCol, const char* what) {
  try {
    grid.reserve(nRow);
    for (int r = 0; r < nRow; ++r) grid.emplace_back(nCol);
  } catch (const std::exception&) {  // bad_alloc, or a size beyond any allocation
    stopRun(joined("Not enough memory for the ", what, " (", nRow, " x ", nCol, " cells of ",
                   sizeof(Record), " bytes)"));
  }
}

}  // namespace

std::vector<int> loadRiverList() {
  std::ifstream in("./topoData/riverNumList.dat");
  if (!in) stopRun("riverNumList.dat cannot open.");
  std::vector<int> riverList;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (isBlank(line)) continue;
    std::istringstream record(line);
    int values[6];
    double reals[2];
    bool ok = true;
    for (int& v : values) ok = ok && readInt(record, v);
    for (double& v : reals) ok = ok && readDouble(record, v);
    std::string extra;
    if (!ok || (record >> extra)) {
      stopRun(joined("riverNumList.dat: line ", lineNumber,
                     " does not hold six integers and two numbers"));
    }
    // Only cells with a positive river number are prepared for routing.
    if (values[0] <= 0) {
      stopRun(joined("riverNumList.dat: line ", lineNumber, ": river number ", values[0],
                     " must be greater than 0"));
    }
    riverList.push_back(values[0]);
  }
  return riverList;
}

std::vector<int> readRiverList() {
  const std::vector<int> riverList = loadRiverList();
  sayLine(joined("Number of rivers for simulation : ", riverList.size()));
  sayLine("");
  return riverList;
}

void allocateGrids(const RunParameters& p, CellGrid& cellGrid, ForcingGrid& forcingGrid) {
  allocateRows(cellGrid, p.nRow, p.nCol, "cell grid");
  allocateRows(forcingGrid, p.inRow, p.inCol, "forcing grid");
  setForcingCoordinates(forcingGrid, p.inRow, p.inCol, p.lonRes, p.latRes, p.inLon0, p.inLat0);
}

void loadElevation(const RunParameters& p, CellGrid& cellGrid) {
  Raster dem("./topoData/modDem.bin", "modDem.bin cannot open.", p.nRow, p.nCol);
  std::vector<float> values;
  for (int r = p.nRow - 1; r >= 0; --r) {
    dem.readRow(values);
    for (int c = 0; c < p.nCol; ++c) {
      Cell& cell = cellGrid[r][c];
      cell.setElevation(r, c, p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, values[c]);
      cell.setNULL();
    }
  }
}

void loadFlowCodes(const RunParameters& p, CellGrid& cellGrid) {
  // The messages name the rasters by their historical file names.
  Raster flowDir("./topoData/flowDir.bin", "down.bin cannot open.", p.nRow, p.nCol);
  Raster flowAcc("./topoData/flowAcc.bin", "basin.bin cannot open.", p.nRow, p.nCol);
  Raster riverNum("./topoData/riverNum.bin", "riverNumber.bin cannot open.", p.nRow, p.nCol);
  std::vector<std::int32_t> dirs, accs, rivers;
  for (int r = p.nRow - 1; r >= 0; --r) {
    flowDir.readRow(dirs);
    flowAcc.readRow(accs);
    riverNum.readRow(rivers);
    for (int c = 0; c < p.nCol; ++c) {
      Cell& cell = cellGrid[r][c];
      cell.flowDir = dirs[c];
      cell.flowAcc = accs[c];
      cell.riverNum = rivers[c];
      if (cell.riverNum > 0) cell.setDownStreamGrid(r, c, cellGrid);
    }
  }
  // A routed cell needs a code with a reach-length rule.
  for (int r = 0; r < p.nRow; ++r) {
    for (int c = 0; c < p.nCol; ++c) {
      const Cell& cell = cellGrid[r][c];
      if (cell.isRouted() && (cell.flowDir < 0 || cell.flowDir > 8)) {
        stopRun(joined("flowDir.bin: the river cell at row ", r, ", column ", c,
                       " has flow direction ", cell.flowDir, "; expected 0 to 8"));
      }
    }
  }
}

void linkFlowNetwork(CellGrid& cellGrid) {
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted() && cell.flowDir != 0) cell.setUpStreamGrid();
    }
  }
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted()) cell.countNumberOfUpStreamGrid();
    }
  }
}

void prepareReaches(const RunParameters& p, CellGrid& cellGrid) {
  try {
    for (auto& row : cellGrid) {
      for (Cell& cell : row) {
        if (!cell.isRouted()) continue;
        cell.Set_parameter(p.nSlope, p.nChannel, p.areaThreshold, p.spaceSteps, p.timeStep,
                           p.weight, p.subSteps, p.topoScale);
        cell.initialize(p.initRunoff, p.topoScale);
      }
    }
  } catch (const std::bad_alloc&) {
    stopRun("Not enough memory for the reach arrays of the routed cells");
  }
}
