#include "run/month_loop.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>

#include "forcing/finite_runoff.h"
#include "forcing/forcing_file.h"
#include "base/console.h"
#include "run/level_index.h"
#include "run/restart_state.h"
#include "run/result_writer.h"

namespace {

// Every routed cell is attached once, to the forcing cell nearest to it among
// those with data at day 1, hour 0 of the first month.
void attachForcingCells(const RunParameters& p, CellGrid& cellGrid, ForcingGrid& forcingGrid,
                        int year, int month) {
  // Each cell writes only its own link; the forcing grid is only read.
#pragma omp parallel for schedule(static)
  for (int r = 0; r < p.nRow; ++r) {
    for (Cell& cell : cellGrid[r]) {
      if (cell.isRouted()) cell.setROFCell(forcingGrid, p.inRow, p.inCol);
    }
  }
  long unattached = 0;
  for (const auto& row : cellGrid) {
    for (const Cell& cell : row) unattached += cell.isRouted() && cell.forcing == nullptr;
  }
  if (unattached > 0) {
    stopRun(joined(binaryForcingName(year, month),
                   ": no forcing cell has data (a value of -999 or more) at day 1, hour 0, so ",
                   unattached, " river cells have no source of runoff"));
  }
}

// The forcing cells that feed simulated cells, each once.
std::vector<const ROF*> forcingCellsInUse(const LevelIndex& levels) {
  std::vector<const ROF*> used;
  for (const Cell* cell : levels.cells) {
    if (cell->forcing != nullptr) used.push_back(cell->forcing);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

// One level: its cells run through the whole month; cells of one level never
// feed one another, so grid rows are shared out among threads in static blocks.
void sweepLevel(const LevelIndex& levels, int level, int days, const RunParameters& p) {
  const int first = levels.levelSpanStart[level];
  const int last = levels.levelSpanStart[level + 1];
#pragma omp parallel for schedule(static) if (last - first > 1)
  for (int s = first; s < last; ++s) {
    for (int i = levels.spans[s].begin; i < levels.spans[s].end; ++i) {
      Cell& cell = *levels.cells[i];
      for (int day = 1; day <= days; ++day) {
        for (int hour = 1; hour <= 24; ++hour) {
          cell.getLateralRunoff(day, hour, p.topoScale);
          cell.Calculate(day, hour, p.subSteps);
        }
      }
    }
  }
}

// The share of the month's cell work done once `level` has been swept.
double shareDoneAfter(const LevelIndex& levels, int level) {
  const std::size_t next = levels.levelSpanStart[level + 1];
  const std::size_t done = next < levels.spans.size() ? levels.spans[next].begin : levels.cells.size();
  return levels.cells.empty() ? 1.0 : static_cast<double>(done) / levels.cells.size();
}

}  // namespace

void simulateMonths(const RunParameters& p, const std::vector<int>& riverList,
                    CellGrid& cellGrid, ForcingGrid& forcingGrid,
                    const std::vector<int>& basinList, Progress& progress) {
  CellShare alone;
  simulateMonths(p, riverList, cellGrid, forcingGrid, basinList, progress, alone);
}

void simulateMonths(const RunParameters& p, const std::vector<int>& riverList,
                    CellGrid& cellGrid, ForcingGrid& forcingGrid,
                    const std::vector<int>& basinList, Progress& progress, CellShare& share) {
  const RiverSelection selection(riverList);
  LevelIndex levels;
  std::vector<char> swept;
  share.agree([&] {
    checkLevelOrder(cellGrid, selection);
    requireOutputDirectory();
    if (share.writes()) removeLeftoverTemporaries();
    levels = buildLevelIndex(cellGrid, selection, basinList);
  });
  swept = share.sweptHere(levels, p);
  const LevelIndex mine = subsetOf(levels, swept);
  const ResultWriter writer(cellGrid, selection);
  std::unique_ptr<RestartStates> restart;
  bool continued = false;
  share.agree([&] {
    restart = std::make_unique<RestartStates>(p, riverList, cellGrid);  // inactive without ./restart

    sayLine(joined("Simulation starts from ", p.startYear, "/", p.startMonth, " to ", p.endYear,
                   "/", p.endMonth, "."));
    sayLine(joined("Total simulation time is ", monthCount(p), " months."));
    sayLine("");

#pragma omp parallel for schedule(static)
    for (int r = 0; r < p.inRow; ++r) {
      for (ROF& forcingCell : forcingGrid[r]) forcingCell.initialize();
    }
    // A continued run keeps the attachment of the run that it continues.
    continued = restart->continueBefore(p.startYear, p.startMonth, cellGrid, forcingGrid);
  });

  const int months = monthCount(p);
  std::vector<const ROF*> feeding;
  for (int k = 0; k < months; ++k) {
    const int m = p.startMonth + k;
    const int year = p.startYear + (m - 1) / 12;
    const int month = (m - 1) % 12 + 1;
    share.agree([&] {
      sayLine(joined(year, "/", month, " ... calculating"));
      sayLine("Read data");
      read2DValueGrads(forcingGrid, year, month, p.inRow, p.inCol);
      sayLine("Finished");
      if (k == 0 && !continued) attachForcingCells(p, cellGrid, forcingGrid, year, month);
      // Known once the first month is attached; checked in every month, over
      // every cell of the run wherever it is swept, so that every process
      // finds the same first fault.
      if (k == 0) feeding = forcingCellsInUse(levels);
      refuseNonFiniteRunoff(feeding, dayMonth[month - 1], binaryForcingName(year, month));
    });
    progress.startMonth(year, month);
    for (int level = 0; level < mine.levelCount(); ++level) {
      sweepLevel(mine, level, dayMonth[month - 1], p);
      progress.monthShareDone(shareDoneAfter(mine, level));
    }
    for (int day = 1; day <= dayMonth[month - 1]; ++day) progress.dayDone(day);
    share.collectMonth(levels, dayMonth[month - 1], p.spaceSteps);
    share.agree([&] {
      if (!share.writes()) return;
      writer.writeMonth(year, month);
      restart->save(year, month, cellGrid, forcingGrid);
    });
  }

  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted()) cell.deleteQandA();
    }
  }
  // One node update: one sub-step at one node of one reach.
  const std::uint64_t nodeUpdates = static_cast<std::uint64_t>(levels.cells.size()) * p.subSteps *
                                    p.spaceSteps * 24 *
                                    spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth);
  progress.finish(nodeUpdates);
}
