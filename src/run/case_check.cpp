#include "run/case_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/console.h"
#include "case/run_record.h"
#include "case/basin_count.h"
#include "forcing/finite_runoff.h"
#include "forcing/forcing_file.h"
#include "cell/reach.h"
#include "engine/drainage_area.h"
#include "engine/steady_start.h"
#include "io/restart_state.h"
#include "io/result_writer.h"
#include "run/basins.h"
#include "run/feeding_cells.h"
#include "model/calendar.h"
#include "model/constants.h"

namespace kinflow {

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
  std::string problem = binaryForcingProblem(name, month, p.inRow, p.inCol, year, p.calendar);
  // The run says the name on a line of its own first; the check's one line names it.
  if (!problem.empty() && problem.compare(0, name.size(), name) != 0)
    problem = name + ": " + problem;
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

// Latitude before longitude, six decimals: how kinflow-prepare and the
// gauge lines print a place. param.dat holds the corner as a float, so it is
// read at a float's seven digits first: -97.4f prints as -97.400000, as
// prepare printed it, not as -97.400002.
std::string degrees(float value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  std::snprintf(text, sizeof text, "%.6f", std::strtod(text, nullptr));
  return text;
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

// The first month's runoff as it reaches the simulated cells.
struct FirstMonthWater {
  double depth = 0.0;        // mm over the month, weighted by cell area
  float largestRate = 0.0f;  // mm/hr, over every hour of every feeding cell
  std::vector<double> mean;  // per advanced slot: the month's mean rate, mm/hr
};

FirstMonthWater firstMonthWater(const ReachStore& store, int days) {
  FirstMonthWater w;
  w.mean.assign(store.advanced, 0.0);
  double weighted = 0.0, widths = 0.0;
  for (std::uint32_t s = 0; s < store.advanced; ++s) {
    const ROF& cell = *store.reaches[s].forcing;
    double total = 0.0;
    for (int d = 1; d <= days; ++d) {
      for (int h = 0; h < 24; ++h) {
        total += cell.value[d][h];
        if (cell.value[d][h] > w.largestRate) w.largestRate = cell.value[d][h];
      }
    }
    w.mean[s] = monthMeanRate(cell, days);  // the steady start's mean, the same sum
    weighted += total * store.reaches[s].width;
    widths += store.reaches[s].width;
  }
  w.depth = widths > 0.0 ? weighted / widths : 0.0;
  return w;
}

// The basins by drainage area, largest first: each outlet's discharge at the
// start against the mean lateral inflow its cells get in the first month, so
// that an initial state far wetter or drier than the forcing shows before a run.
struct BasinStart {
  std::int64_t outlet;  // row * nCol + col, row 0 north
  std::uint64_t cells;
  double area;    // m2
  double start;   // m3/s, the outlet's discharge at the start
  double inflow;  // m3/s, the first month's mean lateral inflow
};

std::vector<BasinStart> largestBasins(const RunParameters& p, const ReachStore& store,
                                      const FirstMonthWater& water, std::size_t count) {
  const double cellHeight = trueCellExtent(p.topoScale);
  const std::vector<double> area = drainageAreas(store, cellHeight);
  const Basins basins = findBasins(store);
  std::vector<BasinStart> all(basins.outlet.size());
  for (std::size_t b = 0; b < basins.outlet.size(); ++b) {
    const auto slot =
        static_cast<std::uint32_t>(store.slotOf[static_cast<std::size_t>(basins.outlet[b])]);
    all[b] = {basins.outlet[b], basins.cells[b], area[slot], store.profileOf(slot)[p.spaceSteps],
              0.0};
  }
  for (std::uint32_t s = 0; s < store.advanced; ++s) {
    all[static_cast<std::size_t>(basins.basinOf[s])].inflow +=
        water.mean[s] * 0.001 / 3600.0 * cellHeight * store.reaches[s].width;
  }
  // Ties keep the basins' own order, so the first of equal areas comes first.
  std::stable_sort(all.begin(), all.end(),
                   [](const BasinStart& a, const BasinStart& b) { return a.area > b.area; });
  if (all.size() > count) all.resize(count);
  return all;
}

std::string outletPlace(const RunParameters& p, std::int64_t outlet) {
  return joined("row ", static_cast<long>(outlet / p.nCol), ", column ",
                static_cast<long>(outlet % p.nCol));
}

std::string largestBasinLine(const RunParameters& p, const BasinStart& b, bool continued) {
  const std::string origin =
      continued ? " m3/s in the saved state"
      : p.start == StartKind::Steady
          ? " m3/s at the start (steady)"
          : joined(" m3/s at the start (initRunoff ", p.initRunoff, " mm/hr)");
  return joined("  Largest basin : outlet at ", outletPlace(p, b.outlet), ", ", b.cells, " cells, ",
                b.area / 1e6, " km2; outlet discharge ", b.start, origin,
                ", mean inflow of the first month ", b.inflow, " m3/s");
}

// A start more than 3 times wetter or drier than the first month: the first
// weeks of results are the initial state draining or filling, not the forcing.
inline constexpr double kStartMismatch = 3.0;

std::string startMismatchLine(const RunParameters& p, const BasinStart& b) {
  const bool wetter = b.start > b.inflow * kStartMismatch;
  const bool drier = b.start * kStartMismatch < b.inflow;
  if (!wetter && !drier) return "";
  std::string against;
  if (b.inflow > 0.0) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3g", b.start / b.inflow);
    against =
        joined(ratio, " times the first month's mean inflow of its basin, ", b.inflow, " m3/s");
  } else {
    against = "while its basin gets no inflow in the first month";
  }
  return joined("  Warning: the outlet at ", outletPlace(p, b.outlet), " starts at ", b.start,
                " m3/s, ", against,
                "; start = \"steady\" in kinflow.toml (--start steady) starts every reach at the "
                "first month's mean");
}

// The basins whose start the check compares with the first month.
inline constexpr std::size_t kComparedBasins = 3;

}  // namespace

int checkCase(const RunParameters& p, const std::vector<int>& riverList, LoadedReaches& loaded,
              ForcingGrid& forcingGrid) {
  // The checks of the run's own start, in its order.
  ReachStore& store = loaded.store;
  if (!loaded.levelOrderFault.empty()) stopRun(loaded.levelOrderFault);
  requireOutputDirectory();
  requireRecordDirectory();
  const RestartStates restart(store, p.inRow, p.inCol, riverList, p.scheme, p.trueCellExtent,
                              p.calendar);
  const std::vector<MonthOf> months = spanMonths(p);
  const bool continued = restart.continueBefore(p.startYear, p.startMonth, store, forcingGrid);

  const long routed = store.routed, selected = store.reported;
  const long basins = countBasins(p, RiverSelection(riverList));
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

  // Every value the run would route, month by month as the run reads them,
  // refused with the run's own line.
  std::string runoffRefusal;
  FirstMonthWater water;
  bool waterKnown = false;
  if (problems.empty() && (continued || withData > 0)) {
    std::vector<const ROF*> feeding;
    const double largestRate = largestRoutedRate(p, store);
    for (std::size_t k = 0; k < months.size(); ++k) {
      const std::string name = binaryForcingName(months[k].year, months[k].month);
      const int days = monthLength(months[k].year, months[k].month, p.calendar);
      loadBinaryForcing(forcingGrid, name, months[k].month, p.inRow, p.inCol, months[k].year,
                        p.calendar);
      if (k == 0) {
        if (!continued) attachForcingCells(p, store, forcingGrid, months[k].year, months[k].month);
        feeding = forcingCellsInUse(store);
      }
      runoffRefusal = unusableRunoffLine(feeding, days, largestRate, name);
      if (!runoffRefusal.empty()) break;
      if (k == 0) {
        water = firstMonthWater(store, days);
        waterKnown = true;
        if (!continued && p.start == StartKind::Steady) setSteadyProfiles(store, days, p.topoScale);
      }
    }
  }

  const long forcingCells = static_cast<long>(p.inRow) * p.inCol;
  sayLine("Check of the case:");
  sayLine(joined("  Grid : ", p.nRow, " rows x ", p.nCol, " columns, cells of ", 3 * p.topoScale,
                 " arc-seconds, south-west corner ", degrees(p.swLat), ", ", degrees(p.swLon)));
  sayLine(joined("  Routed cells : ", routed, ", selected by the river list : ", selected,
                 ", simulated : ", store.advanced));
  sayLine(joined("  Levels : ", loaded.levelCount, "  Basins : ", basins));
  sayLine(joined("  Forcing grid : ", p.inRow, " rows x ", p.inCol, " columns, covers ", covered,
                 " of ", routed, " routed cells (", percent(covered, routed), ")"));
  if (withData >= 0) {
    sayLine(joined("  Forcing cells with data at day 1, hour 0 of ", first.year, "/", first.month,
                   " : ", withData, " of ", forcingCells));
  }
  sayLine(joined("  Span : ", p.startYear, "/", p.startMonth, " to ", p.endYear, "/", p.endMonth,
                 ", ", months.size(), " months"));
  sayLine(
      joined("  Forcing files : ", found, " of ", months.size(), " found and of the grid's size"));
  if (waterKnown) {
    sayLine(joined("  Runoff of ", first.year, "/", first.month, " over the simulated cells : ",
                   water.depth, " mm, largest hourly rate ", water.largestRate, " mm/hr"));
    const std::vector<BasinStart> largest = largestBasins(p, store, water, kComparedBasins);
    if (!largest.empty()) sayLine(largestBasinLine(p, largest.front(), continued));
    // A saved state is the forcing's own; after a spin-up the written months
    // start from its end, not from this state.
    if (!continued && p.spinupMonths == 0) {
      for (const BasinStart& b : largest) {
        const std::string warning = startMismatchLine(p, b);
        if (!warning.empty()) sayLine(warning);
      }
    }
  }
  const std::string note = cellExtentNote(p);
  if (!note.empty()) sayLine(note);

  if (!problems.empty()) {
    stopRun(joined(problems.size(), " of ", months.size(),
                   " forcing files cannot be used: the case cannot run"));
  }
  if (withData == 0) {
    stopRun(joined(binaryForcingName(first.year, first.month),
                   ": no forcing cell has data (a value of -999 or more) at day 1, hour 0, so ",
                   routed, " river cells have no source of runoff"));
  }
  if (!runoffRefusal.empty()) stopRun(runoffRefusal);
  sayLine("The case is ready to run.");
  return 0;
}

}  // namespace kinflow
