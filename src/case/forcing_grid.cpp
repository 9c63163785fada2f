#include "case/forcing_grid.h"

#include <exception>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/physical_memory.h"

namespace kinflow {

namespace {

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

}  // namespace

void allocateForcingGrid(const RunParameters& p, ForcingGrid& forcingGrid) {
  allocateRows(forcingGrid, p.inRow, p.inCol, "forcing grid");
  setForcingCoordinates(forcingGrid, p.inRow, p.inCol, p.lonRes, p.latRes, p.inLon0, p.inLat0);
}

}  // namespace kinflow
