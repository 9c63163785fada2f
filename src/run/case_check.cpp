#include "run/case_check.h"


#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "cell/reach.h"
#include "io/restart_state.h"
#include "io/result_writer.h"

namespace {

struct MonthOf {
  int year;
  int month;
};

std::vector<MonthOf> spanMonths(const RunParameters& p) {
  std::vector<MonthOf> months;
  for (int m = p.startMonth; m <= 12 * (p.endYear - p.startYear) + p.endMonth; ++m) {
    months.push_back({p.startYear + (m - 1) / 12, (m - 1) % 12 + 1});
  }
  return months;
}

// Forcing pre-check of one month: empty when the file can be read, else the
// line saying why not. Presence and length, in the words the reader uses.
std::string forcingMonthProblem(const RunParameters& p, int year, int month) {
  const std::string name = binaryForcingName(year, month);
  std::string problem = binaryForcingProblem(name, month, p.inRow, p.inCol);
  // The run says the name on a line of its own first; the check's one line names it.
  if (!problem.empty() && problem.compare(0, name.size(), name) != 0) problem = name + ": " + problem;
  return problem;
}

// Forcing cells with data (a value of -999 or more) at day 1, hour 0 of the
// month's file: the ones the river cells may be attached to.
long forcingCellsWithData(const RunParameters& p, int year, int month) {
  std::ifstream in(binaryForcingName(year, month), std::ios::binary);
  std::vector<float> hour(static_cast<std::size_t>(p.inRow) * p.inCol);
  in.read(reinterpret_cast<char*>(hour.data()),
          static_cast<std::streamsize>(hour.size() * sizeof(float)));
  long withData = 0;
  for (float v : hour) withData += !(v < -999.0f);
  return withData;
}

std::string percent(long part, long whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
  return text;
}

// A routed cell lies within the forcing grid when its centre is inside the
// rectangle the forcing cells span, half a spacing beyond the outer centres.
bool insideForcingGrid(const RunParameters& p, const CellCentre& cell) {
  const double lat = cell.latSec / 3600.0;
  const double lon = cell.lonSec / 3600.0;
  const double south = p.inLat0 - 0.5 * p.latRes;
  const double west = p.inLon0 - 0.5 * p.lonRes;
  return lat >= south && lat <= south + p.inRow * static_cast<double>(p.latRes) && lon >= west &&
         lon <= west + p.inCol * static_cast<double>(p.lonRes);
}

}  // namespace

int checkCase(const RunParameters& p, const std::vector<int>& riverList, LoadedReaches& loaded,
              ForcingGrid& forcingGrid) {
  // The checks of the run's own start, in its order.
  ReachStore& store = loaded.store;
  if (!loaded.levelOrderFault.empty()) stopRun(loaded.levelOrderFault);
  requireOutputDirectory();
  const RestartStates restart(store, p.inRow, p.inCol, riverList);
  const std::vector<MonthOf> months = spanMonths(p);
  const bool continued = restart.continueBefore(p.startYear, p.startMonth, store, forcingGrid);

  const long routed = store.routed, selected = store.reported, outlets = store.outlets;
  long covered = 0;
  for (int r = 0; r < p.nRow; ++r) {
    for (int c = 0; c < p.nCol; ++c) {
      if (store.slotOf[static_cast<std::size_t>(r) * p.nCol + c] < 0) continue;
      covered += insideForcingGrid(p, cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale));
    }
  }

  int found = 0;
  std::vector<std::string> problems;
  for (const MonthOf& m : months) {
    const std::string problem = forcingMonthProblem(p, m.year, m.month);
    if (problem.empty()) {
      ++found;
    } else {
      problems.push_back(problem);
    }
  }
  for (const std::string& line : problems) sayLine(line);

  // The first month attaches every river cell to a forcing cell with data.
  const MonthOf first = months.front();
  long withData = -1;
  if (!continued && forcingMonthProblem(p, first.year, first.month).empty()) {
    withData = forcingCellsWithData(p, first.year, first.month);
  }

  const long forcingCells = static_cast<long>(p.inRow) * p.inCol;
  sayLine("Check of the case:");
  sayLine(joined("  Grid : ", p.nRow, " rows x ", p.nCol, " columns, cells of ", 3 * p.topoScale,
                 " arc-seconds, south-west corner ", p.swLon, " ", p.swLat));
  sayLine(joined("  Routed cells : ", routed, ", selected by the river list : ", selected,
                 ", simulated : ", store.advanced));
  sayLine(joined("  Levels : ", loaded.levelCount, "  Basins : ", outlets));
  sayLine(joined("  Forcing grid : ", p.inRow, " rows x ", p.inCol, " columns, covers ", covered,
                 " of ", routed, " routed cells (", percent(covered, routed), ")"));
  if (withData >= 0) {
    sayLine(joined("  Forcing cells with data at day 1, hour 0 of ", first.year, "/", first.month,
                   " : ", withData, " of ", forcingCells));
  }
  sayLine(joined("  Span : ", p.startYear, "/", p.startMonth, " to ", p.endYear, "/", p.endMonth,
                 ", ", months.size(), " months"));
  sayLine(joined("  Forcing files : ", found, " of ", months.size(), " found and long enough"));

  if (!problems.empty()) {
    stopRun(joined(problems.size(), " of ", months.size(),
                   " forcing files cannot be used: the case cannot run"));
  }
  if (withData == 0) {
    stopRun(joined(binaryForcingName(first.year, first.month),
                   ": no forcing cell has data (a value of -999 or more) at day 1, hour 0, so ",
                   routed, " river cells have no source of runoff"));
  }
  sayLine("The case is ready to run.");
  return 0;
}
