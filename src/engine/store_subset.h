// A store of some of the advanced reaches of another, for a process that
// sweeps only those: the cells of whole basins, so that every upstream reach
// of a kept reach is kept too. The kept reaches keep their order (level by
// level, grid-row order within a level); the subset holds no reported-only or
// unselected cells and no index grid.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/reach_store.h"

struct StoreSubset {
  ReachStore store;
  std::vector<std::uint32_t> fullSlot;  // per slot of the subset: its slot in the full store
};

// `keep`: per advanced slot of `full`. Profiles, forcing links and the day's
// hours are copied as they stand.
StoreSubset advancedSubset(const ReachStore& full, const std::vector<char>& keep);
