// A store of some of the advanced reaches of another, for a process that
// sweeps only those. The kept reaches keep their order (level by level,
// grid-row order within a level); the subset holds no reported-only or
// unselected cells and no index grid.
//
// An upstream reach that is not kept (the outlet of a tributary swept
// elsewhere) becomes a stand-in: a row of hours after the advanced reaches,
// in its place in the upstream list, so that the reach it feeds sums its
// inflows in the same order. Whoever sweeps the subset fills a stand-in's
// hours with that reach's day before sweeping the day.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/reach_store.h"

namespace kinflow {

struct StoreSubset {
  ReachStore store;
  std::vector<std::uint32_t> fullSlot;  // per slot of the subset: its slot in the full store
  std::vector<std::uint32_t>
      standIn;  // per stand-in (slot advanced + i): its slot in the full store
};

// `keep`: per advanced slot of `full`. The kept reaches' structures and
// point flows go with them. Profiles, forcing links and the day's
// hours (the stand-ins' too) are copied as they stand; hours are 0 where
// `full` holds none.
StoreSubset advancedSubset(const ReachStore& full, const std::vector<char>& keep);

}  // namespace kinflow
