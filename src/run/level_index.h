// Which cells the sweep advances, decided once: the selected cells (interior,
// river number listed) grouped by routing level and, within a level, by grid
// row, so that a level visits only its own cells.
#pragma once
#include <vector>

#include "cell/Cell.h"

class RiverSelection {
 public:
  explicit RiverSelection(std::vector<int> riverList);
  bool selects(const Cell& cell) const;

 private:
  std::vector<int> rivers_;  // sorted, unique
};

struct LevelIndex {
  struct RowSpan {
    int begin;  // into cells
    int end;
  };
  std::vector<Cell*> cells;         // level by level, row-major within a level
  std::vector<RowSpan> spans;       // cells of one level in one grid row
  std::vector<int> levelSpanStart;  // levelCount + 1 offsets into spans

  int levelCount() const { return static_cast<int>(levelSpanStart.size()) - 1; }
};

// Every selected cell with flowAcc > 0 lands in the level of its flowAcc.
LevelIndex buildLevelIndex(CellGrid& cellGrid, const RiverSelection& selection,
                           const std::vector<int>& basinList);

// The cells of `levels` whose entry in `keep` is non-zero, in the same levels
// and order.
LevelIndex subsetOf(const LevelIndex& levels, const std::vector<char>& keep);

// The level order is sound only if flowAcc grows strictly along every link
// between two advanced cells; stops the run naming the first link that does not.
void checkLevelOrder(const CellGrid& cellGrid, const RiverSelection& selection);
