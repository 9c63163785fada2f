#include "run/level_index.h"

#include <algorithm>
#include <sstream>

#include "cell/d8.h"
#include "base/console.h"

RiverSelection::RiverSelection(std::vector<int> riverList) : rivers_(std::move(riverList)) {
  std::sort(rivers_.begin(), rivers_.end());
  rivers_.erase(std::unique(rivers_.begin(), rivers_.end()), rivers_.end());
}

bool RiverSelection::selects(const Cell& cell) const {
  return cell.interior >= 0 && std::binary_search(rivers_.begin(), rivers_.end(), cell.riverNum);
}

LevelIndex buildLevelIndex(CellGrid& cellGrid, const RiverSelection& selection,
                           const std::vector<int>& basinList) {
  const int levelCount = static_cast<int>(basinList.size());
  auto levelOf = [&](const Cell& cell) {
    return static_cast<int>(std::lower_bound(basinList.begin(), basinList.end(), cell.flowAcc) -
                            basinList.begin());
  };
  auto advanced = [&](const Cell& cell) { return cell.flowAcc > 0 && selection.selects(cell); };

  // Counting sort by level; the row-major visit keeps each level row-major.
  std::vector<int> levelStart(levelCount + 1, 0);
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (advanced(cell)) ++levelStart[levelOf(cell) + 1];
    }
  }
  for (int l = 0; l < levelCount; ++l) levelStart[l + 1] += levelStart[l];

  LevelIndex index;
  index.cells.resize(levelStart[levelCount]);
  std::vector<int> cellRow(index.cells.size());
  std::vector<int> fill(levelStart.begin(), levelStart.end() - 1);
  for (int r = 0; r < static_cast<int>(cellGrid.size()); ++r) {
    for (Cell& cell : cellGrid[r]) {
      if (!advanced(cell)) continue;
      const int slot = fill[levelOf(cell)]++;
      index.cells[slot] = &cell;
      cellRow[slot] = r;
    }
  }

  index.levelSpanStart.reserve(levelCount + 1);
  for (int l = 0; l < levelCount; ++l) {
    index.levelSpanStart.push_back(static_cast<int>(index.spans.size()));
    for (int i = levelStart[l]; i < levelStart[l + 1]; ++i) {
      if (i == levelStart[l] || cellRow[i] != cellRow[i - 1]) index.spans.push_back({i, i});
      index.spans.back().end = i + 1;
    }
  }
  index.levelSpanStart.push_back(static_cast<int>(index.spans.size()));
  return index;
}

LevelIndex subsetOf(const LevelIndex& levels, const std::vector<char>& keep) {
  LevelIndex subset;
  subset.levelSpanStart.reserve(levels.levelSpanStart.size());
  for (int l = 0; l < levels.levelCount(); ++l) {
    subset.levelSpanStart.push_back(static_cast<int>(subset.spans.size()));
    for (int s = levels.levelSpanStart[l]; s < levels.levelSpanStart[l + 1]; ++s) {
      const int begin = static_cast<int>(subset.cells.size());
      for (int i = levels.spans[s].begin; i < levels.spans[s].end; ++i) {
        if (keep[i]) subset.cells.push_back(levels.cells[i]);
      }
      const int end = static_cast<int>(subset.cells.size());
      if (end > begin) subset.spans.push_back({begin, end});
    }
  }
  subset.levelSpanStart.push_back(static_cast<int>(subset.spans.size()));
  return subset;
}

void checkLevelOrder(const CellGrid& cellGrid, const RiverSelection& selection) {
  const int nRow = static_cast<int>(cellGrid.size());
  for (int r = 0; r < nRow; ++r) {
    const int nCol = static_cast<int>(cellGrid[r].size());
    for (int c = 0; c < nCol; ++c) {
      const Cell& cell = cellGrid[r][c];
      // Registered links only: routed cells with a downstream neighbour.
      if (!cell.isRouted() || cell.flowDir == 0 || cell.downstream == nullptr) continue;
      if (cell.flowAcc <= 0 || !selection.selects(cell)) continue;
      const Cell& down = *cell.downstream;
      if (down.flowAcc <= 0 || !selection.selects(down)) continue;
      if (down.flowAcc > cell.flowAcc) continue;
      std::ostringstream line;
      line << "flowAcc.bin: flow accumulation must grow downstream, but the cell at row " << r
           << ", column " << c << " (flowAcc " << cell.flowAcc
           << ") drains into the cell at row " << r + kD8Offsets[cell.flowDir].dRow
           << ", column " << c + kD8Offsets[cell.flowDir].dCol << " (flowAcc " << down.flowAcc
           << ")";
      stopRun(line.str());
    }
  }
}
