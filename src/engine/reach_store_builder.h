// Builds the compact store from the routed cells, given in any order: sorts
// them into slots, fills the index grid, links each advanced cell to the
// advanced cells draining into it and sets the initial profiles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reach_store.h"

namespace kinflow {

// The network of a case's routed cells without their reaches: the slots the
// store would give them and, per advanced slot, the advanced slot it drains
// into. Enough to plan how processes share the reaches before any is loaded.
struct StoreNetwork {
  int nRow = 0;
  int nCol = 0;
  std::uint32_t advanced = 0;
  std::uint32_t routed = 0;
  std::vector<std::int32_t> slotOf;  // nRow x nCol, row 0 north: the store's slot, or kNotRouted
  std::vector<std::uint32_t> down;   // per advanced slot: the advanced slot it drains into, or
                                     // kNoDownstream
  static constexpr std::uint32_t kNoDownstream = 0xffffffffu;
};

class ReachStoreBuilder {
 public:
  ReachStoreBuilder(int nRow, int nCol, int spaceSteps);

  // Room for this many routed cells, so that adding never grows the arrays.
  void reserve(std::size_t routed);

  // A routed cell at (row, col), row 0 north, with its reach prepared
  // (forcing not yet attached). `selected`: its river is listed.
  void add(int row, int col, int flowDir, int flowAcc, bool selected, const Reach& reach);
  // The same cell for a network only (see network()); no reach is kept.
  void addKey(int row, int col, int flowDir, int flowAcc, bool selected);

  // The store, with every profile at its steady initial state. A link
  // between two advanced cells along which flowAcc does not grow makes the
  // levels unsound: the first such link in grid-row order is described in
  // levelOrderFault (empty when there is none), for the caller to refuse.
  // Without `hours`, the store holds no day of hours: a process that sweeps
  // only some of the reaches sweeps stores of its own.
  ReachStore finish(double initRunoff, int topoScale, std::string& levelOrderFault,
                    bool hours = true);

  // For cells added with addKey: their network, with the slots and links
  // finish() would give the same cells, and the same levelOrderFault.
  StoreNetwork network(std::string& levelOrderFault);

 private:
  struct Key {
    std::int64_t position;  // row * nCol + col
    std::int32_t flowAcc;
    std::int8_t flowDir;
    std::uint8_t kind;  // 0 advanced, 1 reported only, 2 neither with flowAcc > 0, 3 neither
  };
  // Sorts the cells (and their reaches, when kept) into slot order; returns
  // the number of advanced cells.
  std::uint32_t sortIntoSlots();
  // The slot that slot s drains into, by slotOf, or kNotRouted.
  std::int32_t downstreamOf(std::uint32_t s, const std::vector<std::int32_t>& slotOf) const;
  // Calls link(s, d) for every advanced slot s draining into an advanced
  // slot d, in grid-row order of s, and describes the first link along which
  // flowAcc does not grow.
  template <typename Link>
  void forEachAdvancedLink(const std::vector<std::int32_t>& slotOf, std::uint32_t advanced,
                           std::string& levelOrderFault, Link link) const;

  int nRow_, nCol_, spaceSteps_;
  std::vector<Key> keys_;
  std::vector<Reach> reaches_;
};

}  // namespace kinflow
