// The compact store on a grid small enough to follow by hand: which cell
// gets which slot, the upstream lists, the index grid, the level-order
// refusal, and the bytes held against the documented memory model.
#include <gtest/gtest.h>

#include <vector>

#include "engine/reach_store_builder.h"
#include "engine/store_subset.h"
#include "run/basins.h"

using namespace kinflow;

namespace {

// A 5 x 6 grid (row 0 north). Routed cells, with flowAcc and code:
//   row 1: (1,1) 1 SE   (1,2) 1 S    (1,3) 2 E    (1,4) 3 S
//   row 2: (2,1) 1 E    (2,2) 4 E    (2,3) 0 E    (2,4) 9 0 (outlet)
//   row 3: (3,1) 2 NE   (3,2) 1 N    (3,3) 5 N    (3,4) 1 N, river not selected
// (2,3) is selected with flowAcc 0: reported, never advanced.
struct HandCase {
  struct Routed {
    int row, col, flowAcc, code;
    bool selected;
  };
  std::vector<Routed> cells = {{1, 1, 1, 4, true}, {1, 2, 1, 5, true}, {1, 3, 2, 3, true},
                               {1, 4, 3, 5, true}, {2, 1, 1, 3, true}, {2, 2, 4, 3, true},
                               {2, 3, 0, 3, true}, {2, 4, 9, 0, true}, {3, 1, 2, 2, true},
                               {3, 2, 1, 1, true}, {3, 3, 5, 1, true}, {3, 4, 1, 1, false}};

  // Only the cells `keep` accepts (all without it), as a process that
  // sweeps some of the reaches loads them.
  ReachStore build(std::string& fault, int spaceSteps = 4,
                   const std::vector<char>* keep = nullptr) const {
    ReachStoreBuilder builder(5, 6, spaceSteps);
    // Any order: here bottom-up.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
      if (keep != nullptr && !(*keep)[it->row * 6 + it->col]) continue;
      Reach reach{};
      reach.step = {100.0, 6.0, 0.5};
      reach.reachLength = 400.0;
      reach.width = 900.0f;
      builder.add(it->row, it->col, it->code, it->flowAcc, it->selected, reach);
    }
    return builder.finish(0.5, 10, fault);
  }

  StoreNetwork network(std::string& fault) const {
    ReachStoreBuilder builder(5, 6, 4);
    for (const Routed& cell : cells) {
      builder.addKey(cell.row, cell.col, cell.code, cell.flowAcc, cell.selected);
    }
    return builder.network(fault);
  }
};

// Per advanced slot, the slot it drains into, from the upstream lists.
std::vector<std::uint32_t> downOf(const ReachStore& store) {
  std::vector<std::uint32_t> down(store.advanced, StoreNetwork::kNoDownstream);
  for (std::uint32_t s = 0; s < store.advanced; ++s) {
    for (std::uint32_t k = store.reaches[s].upstreamBegin; k < store.upstreamEnd(s); ++k) {
      down[store.upstream[k]] = s;
    }
  }
  return down;
}

TEST(ReachStore, SlotsLevelsAndUpstreamLists) {
  std::string fault;
  const ReachStore store = HandCase().build(fault);
  EXPECT_EQ(fault, "");
  EXPECT_EQ(store.routed, 12u);
  EXPECT_EQ(store.advanced, 10u);
  EXPECT_EQ(store.reported, 11u);
  // Levels 1 (4 cells in grid-row order), 2, 3, 4, 5, 9.
  EXPECT_EQ(store.levelStart, (std::vector<std::uint32_t>{0, 4, 6, 7, 8, 9, 10}));
  auto slot = [&](int r, int c) { return store.slotOf[r * 6 + c]; };
  EXPECT_EQ(slot(1, 1), 0);
  EXPECT_EQ(slot(1, 2), 1);
  EXPECT_EQ(slot(2, 1), 2);
  EXPECT_EQ(slot(3, 2), 3);
  EXPECT_EQ(slot(1, 3), 4);
  EXPECT_EQ(slot(3, 1), 5);
  EXPECT_EQ(slot(1, 4), 6);
  EXPECT_EQ(slot(2, 2), 7);
  EXPECT_EQ(slot(3, 3), 8);
  EXPECT_EQ(slot(2, 4), 9);
  EXPECT_EQ(slot(2, 3), 10);  // reported only
  EXPECT_EQ(slot(3, 4), 11);  // neither
  EXPECT_EQ(slot(0, 0), ReachStore::kNotRouted);
  EXPECT_EQ(slot(2, 5), ReachStore::kNotRouted);

  auto upstreamOf = [&](int r, int c) {
    const std::uint32_t s = slot(r, c);
    return std::vector<std::uint32_t>(store.upstream.begin() + store.reaches[s].upstreamBegin,
                                      store.upstream.begin() + store.upstreamEnd(s));
  };
  // (2,2) takes (1,1) SE, (1,2) S, (2,1) E and (3,1) NE, in grid-row order;
  // (3,2) points north into it as well.
  EXPECT_EQ(upstreamOf(2, 2), (std::vector<std::uint32_t>{0, 1, 2, 5, 3}));
  // (2,4) receives (1,4) only: (2,3) and (3,4) drain into it but are not
  // advanced, and their outflow stays 0.
  EXPECT_EQ(upstreamOf(1, 4), (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(upstreamOf(2, 4), (std::vector<std::uint32_t>{6}));
  EXPECT_EQ(upstreamOf(2, 3).size(), 0u);  // not advanced: no list
  EXPECT_EQ(upstreamOf(1, 1).size(), 0u);

  // Initial profiles of every routed cell; hours only for advanced ones.
  EXPECT_EQ(store.profile.size(), 12u * 5u);
  EXPECT_EQ(store.hours.size(), 10u * 24u);
}

TEST(ReachStore, FirstLinkAlongWhichFlowAccDoesNotGrowIsNamed) {
  HandCase k;
  k.cells[5].flowAcc = 2;  // (2,2) now equals (3,1) draining into it
  k.cells[2].flowAcc = 3;  // (1,3) equals (1,4) downstream; comes first in grid-row order
  std::string fault;
  k.build(fault);
  EXPECT_EQ(fault,
            "flowAcc.bin: flow accumulation must grow downstream, but the cell at row 1, column 3 "
            "(flowAcc 3) drains into the cell at row 1, column 4 (flowAcc 3)");
}

// The documented model: 4 bytes per grid cell; per routed cell a 48-byte
// record and spaceSteps + 1 doubles; per advanced cell 24 floats, and 4
// bytes per upstream link and per level boundary. At spaceSteps 4 that stays
// far inside 320 bytes per routed cell and 16 per grid cell.
TEST(ReachStore, BytesHeldFollowTheDocumentedModel) {
  for (int spaceSteps : {1, 4, 9}) {
    std::string fault;
    const ReachStore store = HandCase().build(fault, spaceSteps);
    const std::size_t model = modelBytes(30, 12, 10, store.upstream.size(), 6, spaceSteps);
    EXPECT_EQ(store.heldBytes(), model) << spaceSteps;
    EXPECT_EQ(model, 30 * 4 + 12 * (48 + 8 * (spaceSteps + 1)) + 10 * 96 + 7 * 4 + 7 * 4);
  }
  // Every advanced cell has at most one downstream link and opens at most one
  // level: at spaceSteps 4, 48 + 40 + 96 + 4 + 4 = 192 bytes per routed cell.
  EXPECT_EQ(modelBytes(0, 1, 1, 1, 1, 4) - 4, 192u);
  EXPECT_LE(modelBytes(1000000, 1, 1, 1, 1, 4), 16u * 1000000 + 320u);
}

// (2,3) is not advanced, so (2,2) and (3,3), which drain into it, are outlets
// of basins of their own beside the one of (2,4).
TEST(ReachStore, BasinsByOutlet) {
  std::string fault;
  const ReachStore store = HandCase().build(fault);
  const Basins basins = findBasins(store);
  // Found from the last level down: (2,4), then (3,3), then (2,2).
  EXPECT_EQ(basins.outlet, (std::vector<std::int64_t>{2 * 6 + 4, 3 * 6 + 3, 2 * 6 + 2}));
  EXPECT_EQ(basins.cells, (std::vector<std::uint64_t>{3, 1, 6}));
  EXPECT_EQ(basins.basinOf, (std::vector<int>{2, 2, 2, 2, 0, 2, 0, 2, 1, 0}));
}

// The basins of (2,2) and (3,3) alone: their reaches in the same order, the
// levels that keep a reach, the upstream lists renumbered.
TEST(ReachStore, SubsetOfWholeBasins) {
  std::string fault;
  ReachStore store = HandCase().build(fault);
  for (std::uint32_t s = 0; s < store.advanced; ++s) store.hoursOf(s)[0] = static_cast<float>(s);
  const Basins basins = findBasins(store);
  std::vector<char> keep(store.advanced);
  for (std::uint32_t s = 0; s < store.advanced; ++s) keep[s] = basins.basinOf[s] != 0;

  const StoreSubset subset = advancedSubset(store, keep);
  const ReachStore& mine = subset.store;
  EXPECT_EQ(subset.fullSlot, (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 7, 8}));
  EXPECT_EQ(mine.advanced, 7u);
  EXPECT_EQ(mine.levelStart, (std::vector<std::uint32_t>{0, 4, 5, 6, 7}));
  // (2,2), slot 7 of the whole store, slot 5 of the subset.
  EXPECT_EQ(std::vector<std::uint32_t>(mine.upstream.begin() + mine.reaches[5].upstreamBegin,
                                       mine.upstream.begin() + mine.upstreamEnd(5)),
            (std::vector<std::uint32_t>{0, 1, 2, 4, 3}));
  for (std::uint32_t s = 0; s < mine.advanced; ++s) {
    EXPECT_EQ(mine.hoursOf(s)[0], static_cast<float>(subset.fullSlot[s]));
    EXPECT_EQ(mine.profileOf(s)[4], store.profileOf(subset.fullSlot[s])[4]);
  }

  const StoreSubset none = advancedSubset(store, std::vector<char>(store.advanced, 0));
  EXPECT_EQ(none.store.advanced, 0u);
  EXPECT_EQ(none.store.levelCount(), 0);
}

// The basin of (2,2) less two of the reaches feeding (2,2), (1,2) and (3,1),
// swept elsewhere: each becomes a stand-in in its place in the upstream
// list, with a row of hours after the advanced reaches.
TEST(ReachStore, SubsetWithStandInsForReachesSweptElsewhere) {
  std::string fault;
  ReachStore store = HandCase().build(fault);
  for (std::uint32_t s = 0; s < store.advanced; ++s) store.hoursOf(s)[0] = static_cast<float>(s);
  std::vector<char> keep(store.advanced, 0);
  for (std::uint32_t s : {0u, 2u, 3u, 7u}) keep[s] = 1;

  const StoreSubset subset = advancedSubset(store, keep);
  const ReachStore& mine = subset.store;
  EXPECT_EQ(subset.fullSlot, (std::vector<std::uint32_t>{0, 2, 3, 7}));
  EXPECT_EQ(subset.standIn, (std::vector<std::uint32_t>{1, 5}));
  EXPECT_EQ(mine.advanced, 4u);
  // (2,2) sums (1,1), (1,2), (2,1), (3,1), (3,2) as in the whole store.
  EXPECT_EQ(std::vector<std::uint32_t>(mine.upstream.begin() + mine.reaches[3].upstreamBegin,
                                       mine.upstream.begin() + mine.upstreamEnd(3)),
            (std::vector<std::uint32_t>{0, 4, 1, 5, 2}));
  ASSERT_EQ(mine.hours.size(), 6u * 24u);
  EXPECT_EQ(mine.hoursOf(4)[0], 1.0f);
  EXPECT_EQ(mine.hoursOf(5)[0], 5.0f);
  EXPECT_EQ(mine.levelStart, (std::vector<std::uint32_t>{0, 3, 4}));
}

// The network alone (no reach kept) gives the slots, links and level-order
// fault of the store built from the same cells.
TEST(ReachStore, NetworkHasTheStoresSlotsAndLinks) {
  for (bool unsound : {false, true}) {
    HandCase k;
    if (unsound) k.cells[2].flowAcc = 3;  // as in the refusal above
    std::string storeFault, networkFault;
    const ReachStore store = k.build(storeFault);
    const StoreNetwork network = k.network(networkFault);
    EXPECT_EQ(networkFault, storeFault);
    EXPECT_EQ(network.advanced, store.advanced);
    EXPECT_EQ(network.routed, store.routed);
    EXPECT_EQ(network.slotOf, store.slotOf);
    EXPECT_EQ(network.down, downOf(store));
  }
}

// A process that loads only its reaches and the outlets feeding them gets,
// from its own store, the subset the whole store gives: the same reaches,
// stand-ins, upstream order and levels.
TEST(ReachStore, SubsetFromTheCellsAloneIsTheSubsetOfTheWholeStore) {
  std::string fault;
  const HandCase k;
  const ReachStore whole = k.build(fault);
  const std::vector<std::uint32_t> down = downOf(whole);
  const std::vector<std::vector<std::uint32_t>> shares = {
      {0, 2, 3, 7}, {1, 5}, {4, 6, 8, 9}, {9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  for (const std::vector<std::uint32_t>& share : shares) {
    std::vector<char> mine(whole.advanced, 0), loadSlot(whole.advanced, 0);
    for (std::uint32_t s : share) mine[s] = loadSlot[s] = 1;
    for (std::uint32_t s = 0; s < whole.advanced; ++s) {
      if (down[s] != StoreNetwork::kNoDownstream && mine[down[s]]) loadSlot[s] = 1;
    }
    std::vector<char> keepCell(30, 0);
    for (std::size_t position = 0; position < 30; ++position) {
      const std::int32_t slot = whole.slotOf[position];
      keepCell[position] =
          slot >= 0 && static_cast<std::uint32_t>(slot) < whole.advanced && loadSlot[slot];
    }
    const ReachStore loaded = k.build(fault, 4, &keepCell);
    std::vector<std::uint32_t> wholeSlot(loaded.advanced);
    for (std::size_t position = 0; position < 30; ++position) {
      if (loaded.slotOf[position] >= 0) wholeSlot[loaded.slotOf[position]] = whole.slotOf[position];
    }
    std::vector<char> keep(loaded.advanced);
    for (std::uint32_t s = 0; s < loaded.advanced; ++s) keep[s] = mine[wholeSlot[s]];

    const StoreSubset expected = advancedSubset(whole, mine);
    StoreSubset got = advancedSubset(loaded, keep);
    for (std::uint32_t& s : got.fullSlot) s = wholeSlot[s];
    for (std::uint32_t& s : got.standIn) s = wholeSlot[s];
    SCOPED_TRACE(share.size());
    EXPECT_EQ(got.fullSlot, expected.fullSlot);
    EXPECT_EQ(got.standIn, expected.standIn);
    EXPECT_EQ(got.store.upstream, expected.store.upstream);
    EXPECT_EQ(got.store.levelStart, expected.store.levelStart);
    EXPECT_EQ(got.store.profile, expected.store.profile);
    ASSERT_EQ(got.store.reaches.size(), expected.store.reaches.size());
    for (std::size_t s = 0; s < got.store.reaches.size(); ++s) {
      EXPECT_EQ(got.store.reaches[s].upstreamBegin, expected.store.reaches[s].upstreamBegin);
    }
  }
}

}  // namespace
