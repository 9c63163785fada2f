// The network a D8 raster describes: downstream links, an upstream-first
// order, flow accumulation and the outlet of every cell.
#pragma once

#include <cstdint>
#include <vector>

#include "base/console.h"
#include "terrain_grid.h"

namespace kinflow {

namespace terrain {

struct FlowNetwork {
  // Downstream cell; -1 for an outlet: code 0, or a code leading off the
  // grid or into a cell without data.
  std::vector<int> down;
  // Every cell with data, each after all cells that drain into it.
  std::vector<int> order;
  // Cells draining through the cell, itself included; 0 for cells without
  // data. Grows strictly downstream.
  std::vector<std::int32_t> accumulation;
  // The outlet the cell drains to; -1 for cells without data.
  std::vector<int> outlet;
};

// Directions that loop: the line names a cell of the loop by row and column
// (row 0 north); `cell` is its index, for callers that say more about it.
class FlowLoop : public Refusal {
 public:
  FlowLoop(const std::string& line, int loopCell) : Refusal(line), cell(loopCell) {}
  int cell;
};

// Throws FlowLoop "flow directions loop through the cell at row R, column C"
// when the directions hold a loop.
FlowNetwork traceFlow(const std::vector<std::int32_t>& flowDir, const GridShape& grid);

}  // namespace terrain

}  // namespace kinflow
