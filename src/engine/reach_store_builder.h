// Builds the compact store from the routed cells, given in any order: sorts
// them into slots, fills the index grid, links each advanced cell to the
// advanced cells draining into it and sets the initial profiles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reach_store.h"

class ReachStoreBuilder {
 public:
  ReachStoreBuilder(int nRow, int nCol, int spaceSteps);

  // Room for this many routed cells, so that adding never grows the arrays.
  void reserve(std::size_t routed);

  // A routed cell at (row, col), row 0 north, with its reach prepared
  // (forcing not yet attached). `selected`: its river is listed.
  void add(int row, int col, int flowDir, int flowAcc, bool selected, const Reach& reach);

  // The store, with every profile at its steady initial state. A link
  // between two advanced cells along which flowAcc does not grow makes the
  // levels unsound: the first such link in grid-row order is described in
  // levelOrderFault (empty when there is none), for the caller to refuse.
  ReachStore finish(double initRunoff, int topoScale, std::string& levelOrderFault);

 private:
  struct Key {
    std::int64_t position;  // row * nCol + col
    std::int32_t flowAcc;
    std::int8_t flowDir;
    std::uint8_t kind;      // 0 advanced, 1 reported only, 2 neither with flowAcc > 0, 3 neither
  };
  int nRow_, nCol_, spaceSteps_;
  std::vector<Key> keys_;
  std::vector<Reach> reaches_;
};
