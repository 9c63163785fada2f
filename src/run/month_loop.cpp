#include "run/month_loop.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "forcing/finite_runoff.h"
#include "forcing/forcing_checksum.h"
#include "run/feeding_cells.h"
#include "base/console.h"
#include "cell/reach.h"
#include "engine/day_sweep.h"
#include "engine/steady_start.h"
#include "engine/sweep_team.h"
#include "forcing/forcing_file.h"
#include "io/restart_state.h"
#include "io/result_writer.h"
#include "case/run_record.h"
#include "model/calendar.h"
#include "model/scheme_kind.h"

void simulateMonths(const RunParameters& p, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    const std::vector<DayObserver*>& observers, const MonthInputs& monthInputs) {
  CellShare alone;
  simulateMonths(p, riverList, loaded, forcingGrid, progress, alone, observers, monthInputs);
}

void simulateMonths(const RunParameters& p, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    CellShare& share, const std::vector<DayObserver*>& observers,
                    const MonthInputs& monthInputs) {
  ReachStore& store = loaded.store;
  std::unique_ptr<RestartStates> restart;
  share.agree([&] {
    if (!loaded.levelOrderFault.empty()) stopRun(loaded.levelOrderFault);
    requireOutputDirectory();
    requireRecordDirectory();
    if (share.writes()) removeLeftoverTemporaries();
    // Inactive without ./restart.
    restart = std::make_unique<RestartStates>(store, p.inRow, p.inCol, riverList, p.scheme,
                                              p.trueCellExtent, p.calendar);
  });
  // A process that sweeps only some reaches sweeps stores of their own.
  const bool sweepsAll = share.sweepsAll(store, p);
  const std::uint64_t advancedInRun = store.advanced;

  bool continued = false;
  share.agree([&] {
    sayLine(joined("Simulation starts from ", p.startYear, "/", p.startMonth, " to ", p.endYear,
                   "/", p.endMonth, "."));
    sayLine(joined("Total simulation time is ", monthCount(p), " months."));
    sayLine("");

    forEachRow(p.inRow, [&](int r) {
      for (ROF& forcingCell : forcingGrid[r]) forcingCell.initialize();
    });
    // A continued run keeps the attachment of the run that it continues.
    if (share.writes()) {
      continued = restart->continueBefore(p.startYear, p.startMonth, store, forcingGrid);
    }
  });
  share.shareContinuation(continued, forcingGrid,
                          previousMonthLength(p.startYear, p.startMonth, p.calendar));  // the month before the start
  // The record sits beside the results, so only the process writing them keeps it.
  std::unique_ptr<RunRecorder> record;
  share.agree([&] {
    if (share.writes()) record = std::make_unique<RunRecorder>(p, riverList, continued);
  });

  SweepSettings settings;
  settings.scheme = schemeConstants(p.spaceSteps, p.subSteps, p.timeStep, p.weight);
  settings.topoScale = p.topoScale;
  settings.kind = p.scheme;
  std::unique_ptr<DaySweep> sweep;
  const ResultPlacement placement{p.nRow, p.swLat, p.swLon, p.topoScale};
  std::vector<const ROF*> feeding;
  double largestRate = 0.0;
  const int months = monthCount(p);
  // The spin-up: the span's first months computed before it and not written,
  // so that the run starts from their end state as it would from a saved one.
  // A continued run starts from its saved state instead.
  const int spinup = continued ? 0 : p.spinupMonths;
  const auto monthAt = [&](int k) {
    const int m = p.startMonth + k;
    return std::pair<int, int>(p.startYear + (m - 1) / 12, (m - 1) % 12 + 1);
  };
  share.agree([&] {
    if (spinup > 0) {
      const auto [lastYear, lastMonth] = monthAt(spinup - 1);
      sayLine(joined("Spin-up: ", spinup, " months, ", p.startYear, "/", p.startMonth, " to ",
                     lastYear, "/", lastMonth, ", computed first and not written; the run starts ",
                     "from their end state"));
    } else if (p.spinupMonths > 0) {
      sayLine("No spin-up: the run continues from the saved state");
    }
  });
  for (int k = 0; k < spinup + months; ++k) {
    const bool spinning = k < spinup;
    // Named variables, not structured bindings: the lambdas below capture
    // them, which C++17 does not allow of bindings.
    const std::pair<int, int> yearMonth = monthAt(spinning ? k : k - spinup);
    const int year = yearMonth.first;
    const int month = yearMonth.second;
    const int days = monthLength(year, month, p.calendar);
    share.agree([&] {
      sayLine(joined(year, "/", month, spinning ? " ... spin-up" : " ... calculating"));
      if (record && !spinning) record->monthStarts(year, month);
      sayLine("Read data");
      if (spinup > 0 && k == spinup) {
        // The spin-up's last day becomes the start month's day 0, as a saved
        // state's would: it goes where the renewal takes day 0 from.
        const auto [lastYear, lastMonth] = monthAt(spinup - 1);
        const int last = monthLength(lastYear, lastMonth, p.calendar);
        const int renewed = previousMonthLength(year, month, p.calendar);
        for (auto& row : forcingGrid) {
          for (ROF& cell : row) std::copy(cell.value[last], cell.value[last] + 24, cell.value[renewed]);
        }
      }
      read2DValueGrads(forcingGrid, year, month, p.inRow, p.inCol, p.calendar);
      sayLine("Finished");
    });
    share.requireSameRead(binaryForcingName(year, month),
                          [&] { return forcingChecksum(forcingGrid, days, forEachRow); });
    share.agree([&] {
      if (k == 0 && !continued && share.writes()) {
        attachForcingCells(p, store, forcingGrid, year, month);
      }
      // Known once the first month is attached; checked in every month, over
      // every reach of the run, by the process that holds them all: the
      // others feed only reaches of the run, so they find no fault it misses.
      if (k == 0 && share.writes()) {
        feeding = forcingCellsInUse(store);
        largestRate = largestRoutedRate(p, store);
      }
      refuseUnusableRunoff(feeding, days, largestRate,
                           binaryForcingName(year, month));
      if (k == 0 && !continued && p.start == StartKind::Steady) {
        if (share.writes()) setSteadyProfiles(store, days, p.topoScale);
        sayLine(joined("Steady start: every reach at the discharge of the mean runoff of ", year,
                       "/", month, " over its upstream area"));
      }
    });
    if (k == 0) {
      if (sweepsAll) {
        sweep = std::make_unique<DaySweep>(store, settings);
        if (p.scheme == SchemeKind::Nonlinear) store.dryWithdrawal.assign(store.advanced, 0.0);
      } else {
        share.takeReaches(store, forcingGrid, settings);
      }
      // Where the swept store is the written one, the sweep's threads take
      // the daily values the layers need.
      if (sweepsAll) {
        store.dayMean.assign(store.advanced, 0.0f);
        store.dayMax.assign(store.advanced, 0.0f);
      }
    }

    if (monthInputs) {
      share.agree([&] {
        share.setMonthInputs(store, [&](ReachStore& s) { monthInputs(s, year, month); });
      });
    }
    if (!spinning) progress.startMonth(year, month, days);
    std::unique_ptr<MonthResults> results;
    share.agree([&] {
      if (!share.writes() || spinning) return;
      for (DayObserver* o : observers) o->monthStarts(store, year, month);
      results = std::make_unique<MonthResults>(year, month, placement);
    });
    // Each day as it completes: its layers written, the observers shown it.
    const auto dayDone = [&](int day) {
      share.agreeLater([&] {
        if (!results) return;
        results->writeDay(store);
        for (DayObserver* o : observers) o->dayDone(store, day);
      });
      if (!spinning) progress.dayDone(day);
    };
    if (sweepsAll) {
      // The month's days overlap: a sub-basin goes on to its next day while
      // the river below finishes the day before, and a day is written while
      // the next one is swept. dayDone sees each day complete (see runDays).
      sweep->runDays(store, days, dayDone);
    }
    const int lag = sweepsAll ? 0 : share.lag();
    for (int step = 1; !sweepsAll && step <= days + lag; ++step) {
      share.sweepStep(store, step, days);
      const int day = step - lag;
      // After the day's collection: every reach of the day is swept and no
      // thread is running, so the observers read final hours.
      if (day >= 1) dayDone(day);
    }
    if (!sweepsAll) share.collectProfiles(store);
    share.agree([&] {
      if (!results) return;  // a spin-up month, or a process that does not write
      results->finish();
      for (DayObserver* o : observers) o->monthDone(store, year, month);
      // The month's rasters, gauge series, water balance and record take
      // their names as one set, once every one is on disk.
      results->addTextOutput(runRecordName(year, month), "Run record", record->recordText(year, month));
      results->commit();
      restart->save(year, month, store, forcingGrid);
    });
  }
  // One node update: one sub-step at one node of one reach.
  long swept = spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth, p.calendar);
  if (spinup > 0) {
    const auto [lastYear, lastMonth] = monthAt(spinup - 1);
    swept += spanDays(p.startYear, p.startMonth, lastYear, lastMonth, p.calendar);
  }
  const std::uint64_t nodeUpdates = advancedInRun * p.subSteps * p.spaceSteps * 24 * swept;
  progress.finish(nodeUpdates);
}
