#include "run/setup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/input_file.h"
#include "base/physical_memory.h"
#include "base/text_tokens.h"

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

struct RasterFile {
  const char* path;
  const char* openFailure;  // names the raster by its historical file name
};

const RasterFile kElevation{"./topoData/modDem.bin", "modDem.bin cannot open."};
const RasterFile kFlowDir{"./topoData/flowDir.bin", "down.bin cannot open."};
const RasterFile kFlowAcc{"./topoData/flowAcc.bin", "basin.bin cannot open."};
const RasterFile kRiverNum{"./topoData/riverNum.bin", "riverNumber.bin cannot open."};

// Stops the run unless the raster is a regular file holding nRow x nCol
// values; a longer one keeps its surplus unread.
void requireRasterFile(const RasterFile& raster, int nRow, int nCol) {
  const InputFile file = inspectInputFile(raster.path);
  if (file.kind == InputFile::kMissing) stopRun(raster.openFailure);
  if (!file.regular()) stopRun(notRegularLine(raster.path));
  const std::uint64_t expected = static_cast<std::uint64_t>(nRow) * nCol * 4;
  if (file.size < expected) {
    stopRun(joined(raster.path, ": expected ", expected, " bytes (", nRow, " x ", nCol,
                   " values of 4 bytes), found ", file.size));
  }
}

// A headerless raster of nRow x nCol 4-byte values, southernmost row first,
// read one grid row per call.
class Raster {
 public:
  Raster(const RasterFile& raster, int nRow, int nCol) : path_(raster.path), nCol_(nCol) {
    requireRasterFile(raster, nRow, nCol);
    file_ = std::fopen(path_, "rb");
    if (file_ == nullptr) stopRun(raster.openFailure);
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
  std::FILE* file_ = nullptr;
};

// Rows of value-initialised records; a grid too large for memory is one line.
template <typename Record>
void allocateRows(std::vector<std::vector<Record>>& grid, int nRow, int nCol, const char* what) {
  const std::string refusal = joined("Not enough memory for the ", what, " (", nRow, " x ", nCol,
                                     " cells of ", sizeof(Record), " bytes)");
  if (static_cast<double>(nRow) * nCol * sizeof(Record) > physicalMemoryBytes()) stopRun(refusal);
  try {
    grid.reserve(nRow);
    for (int r = 0; r < nRow; ++r) grid.emplace_back(nCol);
  } catch (const std::exception&) {  // bad_alloc, or a size beyond any allocation
    stopRun(refusal);
  }
}

// A cell that the sweep can advance (flowAcc above 0) needs a finite reach:
// a Manning n so small that alpha = pow(1 / width, 2/3) / n * sqrt(sin slope)
// overflows makes every step inf / inf, and an initial runoff so large that
// the initial discharge or inflow overflows starts the reach at inf. The
// bounds depend on the cell's width and slope, so the derived values
// themselves are tested.
void requireFiniteReach(const RunParameters& p, const Cell& cell, int r, int c) {
  if (cell.flowAcc <= 0) return;
  const auto where = [&] {
    return joined("; the river cell at row ", r, ", column ", c, " gets ");
  };
  if (!std::isfinite(cell.alpha) || !std::isfinite(cell.alphaRoot)) {
    const bool channel = cell.flowAcc > p.areaThreshold;
    stopRun(joined("param.dat: ", channel ? "nChannel" : "nSlope",
                   " must be large enough for a finite reach coefficient alpha (got ",
                   channel ? p.nChannel : p.nSlope, where(), cell.alpha, ")"));
  }
  const int last = cell.spaceSteps;
  for (double q : {cell.qCurrent[0], cell.qCurrent[last], cell.mQlc}) {
    if (!std::isfinite(q)) {
      stopRun(joined("param.dat: initRunoff must be small enough for a finite initial state "
                     "(got ",
                     p.initRunoff, where(), q, ")"));
    }
  }
}

}  // namespace

std::vector<int> loadRiverList() {
  const char* const path = "./topoData/riverNumList.dat";
  const InputFile file = inspectInputFile(path);
  if (file.kind == InputFile::kNotRegular) stopRun(notRegularLine("riverNumList.dat"));
  std::ifstream in;
  if (file.regular()) in.open(path);
  if (!in.is_open()) stopRun("riverNumList.dat cannot open.");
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
  // With no river every result would be -9999.
  if (riverList.empty()) stopRun("riverNumList.dat: holds no record");
  return riverList;
}

std::vector<int> readRiverList() {
  const std::vector<int> riverList = loadRiverList();
  sayLine(joined("Number of rivers for simulation : ", riverList.size()));
  sayLine("");
  return riverList;
}

void checkRasterFiles(const RunParameters& p) {
  for (const RasterFile* raster : {&kElevation, &kFlowDir, &kFlowAcc, &kRiverNum}) {
    requireRasterFile(*raster, p.nRow, p.nCol);
  }
}

void allocateGrids(const RunParameters& p, CellGrid& cellGrid, ForcingGrid& forcingGrid) {
  allocateRows(cellGrid, p.nRow, p.nCol, "cell grid");
  allocateRows(forcingGrid, p.inRow, p.inCol, "forcing grid");
  setForcingCoordinates(forcingGrid, p.inRow, p.inCol, p.lonRes, p.latRes, p.inLon0, p.inLat0);
}

void loadElevation(const RunParameters& p, CellGrid& cellGrid) {
  Raster dem(kElevation, p.nRow, p.nCol);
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
  Raster flowDir(kFlowDir, p.nRow, p.nCol);
  Raster flowAcc(kFlowAcc, p.nRow, p.nCol);
  Raster riverNum(kRiverNum, p.nRow, p.nCol);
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
  const int nRow = static_cast<int>(cellGrid.size());
  long long routed = 0;
  for (const auto& row : cellGrid) {
    for (const Cell& cell : row) routed += cell.isRouted();
  }
  // Two profiles of spaceSteps + 1 nodes and a month of hours per reach.
  const double nodes = static_cast<double>(p.spaceSteps) + 1.0;
  const double reachBytes = 2.0 * nodes * sizeof(double) + kMaxDays * kHoursPerDay * sizeof(float);
  const std::string refusal =
      joined("Not enough memory for the reach arrays of the routed cells (", routed, " cells of ",
             static_cast<long long>(nodes), " nodes)");
  if (static_cast<double>(routed) * reachBytes > physicalMemoryBytes()) stopRun(refusal);
  try {
    for (int r = 0; r < nRow; ++r) {
      for (int c = 0; c < static_cast<int>(cellGrid[r].size()); ++c) {
        Cell& cell = cellGrid[r][c];
        if (!cell.isRouted()) continue;
        cell.Set_parameter(p.nSlope, p.nChannel, p.areaThreshold, p.spaceSteps, p.timeStep,
                           p.weight, p.subSteps, p.topoScale);
        cell.initialize(p.initRunoff, p.topoScale);
        requireFiniteReach(p, cell, r, c);
      }
    }
  } catch (const std::bad_alloc&) {
    stopRun(refusal);
  }
}
