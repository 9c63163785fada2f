// bench_setup: kinflow's set-up stages, one at a time, on the case in the
// current directory, with the wall seconds of each on standard output:
// the parameters and river list, the file checks, the forcing grid, the
// rasters streamed into the compact store (loadReaches), the store's ordering
// alone (ReachStoreBuilder::finish rerun on the same cells), the first
// month's forcing read, and the attachment of every routed cell to forcing by
// the locator, as the month loop does it. The reference scan is timed on an
// even sample of the routed cells (SCAN_SAMPLE, default 2000) and scaled to
// all of them; on that sample both must agree, or the bench exits 1.
//
// kinflow's own console is untouched: this binary calls the same set-up
// functions. Threads follow OMP_NUM_THREADS as in kinflow.
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/console.h"
#include "case/forcing_grid.h"
#include "case/river_list.h"
#include "case/run_parameters.h"
#include "case/topography.h"
#include "cell/reach.h"
#include "engine/reach_store_builder.h"
#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "forcing/forcing_locator.h"
#include "io/raster_file.h"

using namespace kinflow;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* stage, double seconds) { std::printf("%-52s %9.3f s\n", stage, seconds); }

// The whole raster in grid order (row 0 north).
std::vector<std::int32_t> wholeRaster(const RasterName& name, int nRow, int nCol) {
  Raster raster(name, nRow, nCol);
  std::vector<std::int32_t> all(static_cast<std::size_t>(nRow) * nCol);
  std::vector<std::int32_t> row;
  for (int r = nRow - 1; r >= 0; --r) {  // south row first, as the file holds them
    raster.readRow(row);
    std::copy(row.begin(), row.end(), all.begin() + static_cast<std::size_t>(r) * nCol);
  }
  return all;
}

}  // namespace

int main() {
  try {
    Clock::time_point t = Clock::now();
    const RunParameters p = [] {
      std::string error;
      RunParameters params;
      if (!loadRunParameters("./param.dat", params, error)) stopRun(error);
      return params;
    }();
    const std::vector<int> riverList = loadRiverList();
    const double tParams = secondsSince(t);

    t = Clock::now();
    checkRasterFiles(p);
    checkForcingFiles(p.startYear, p.startMonth, monthCount(p), p.inRow, p.inCol);
    const double tChecks = secondsSince(t);

    t = Clock::now();
    ForcingGrid forcingGrid;
    allocateForcingGrid(p, forcingGrid);
    const double tForcingGrid = secondsSince(t);

    t = Clock::now();
    LoadedReaches loaded = loadReaches(p, RiverSelection(riverList));
    const double tLoad = secondsSince(t);
    ReachStore& store = loaded.store;

    // The ordering alone: the same routed cells, added as loadReaches adds
    // them (south row first), then finished. The rasters are read first,
    // outside the clock.
    double tOrder = 0.0;
    {
      const std::vector<std::int32_t> dir = wholeRaster(kFlowDirRaster, p.nRow, p.nCol);
      const std::vector<std::int32_t> acc = wholeRaster(kFlowAccRaster, p.nRow, p.nCol);
      t = Clock::now();
      ReachStoreBuilder builder(p.nRow, p.nCol, p.spaceSteps);
      builder.reserve(store.routed);
      for (int r = p.nRow - 1; r >= 0; --r) {
        for (int c = 0; c < p.nCol; ++c) {
          const std::size_t at = static_cast<std::size_t>(r) * p.nCol + c;
          const std::int32_t slot = store.slotOf[at];
          if (slot < 0) continue;
          const bool selected = static_cast<std::uint32_t>(slot) < store.reported;
          builder.add(r, c, dir[at], acc[at], selected, store.reaches[slot]);
        }
      }
      std::string fault;
      const ReachStore again = builder.finish(p.initRunoff, p.topoScale, fault);
      tOrder = secondsSince(t);
      if (again.advanced != store.advanced || again.routed != store.routed) {
        std::printf("the rerun ordering differs from set-up's\n");
        return 1;
      }
    }

    t = Clock::now();
#pragma omp parallel for schedule(static)
    for (int r = 0; r < p.inRow; ++r) {
      for (ROF& cell : forcingGrid[r]) cell.initialize();
    }
    read2DValueGrads(forcingGrid, p.startYear, p.startMonth, p.inRow, p.inCol);
    const double tForcing = secondsSince(t);

    t = Clock::now();
    const ForcingLocator locator(forcingGrid, p.inRow, p.inCol);
    const double tIndex = secondsSince(t);

    t = Clock::now();
#pragma omp parallel for schedule(static)
    for (int r = 0; r < p.nRow; ++r) {
      std::int32_t hint = -1;
      for (int c = 0; c < p.nCol; ++c) {
        const std::int32_t slot = store.slotOf[static_cast<std::size_t>(r) * p.nCol + c];
        if (slot < 0) continue;
        const CellCentre centre = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
        store.reaches[slot].forcing = locator.nearest(centre.latSec, centre.lonSec, hint);
      }
    }
    const double tAttach = secondsSince(t);

    // The scan on an even sample of the routed cells, in grid order.
    const char* sampleText = std::getenv("SCAN_SAMPLE");
    const long wanted = sampleText != nullptr ? std::atol(sampleText) : 2000;
    std::vector<std::size_t> sample;
    const std::size_t gridCells = static_cast<std::size_t>(p.nRow) * p.nCol;
    const std::size_t stride =
        wanted > 0 && store.routed > 0 ? std::max<std::size_t>(1, store.routed / wanted) : 0;
    std::size_t seen = 0;
    for (std::size_t at = 0; stride > 0 && at < gridCells; ++at) {
      if (store.slotOf[at] < 0) continue;
      if (seen++ % stride == 0 && sample.size() < static_cast<std::size_t>(wanted))
        sample.push_back(at);
    }
    std::vector<const ROF*> scanned(sample.size());
    t = Clock::now();
#pragma omp parallel for schedule(static)
    for (std::size_t k = 0; k < sample.size(); ++k) {
      const int r = static_cast<int>(sample[k] / p.nCol), c = static_cast<int>(sample[k] % p.nCol);
      const CellCentre centre = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
      scanned[k] = nearestForcingCell(centre.latSec, centre.lonSec, forcingGrid, p.inRow, p.inCol);
    }
    const double tScanSample = secondsSince(t);
    long differing = 0;
    for (std::size_t k = 0; k < sample.size(); ++k) {
      differing += scanned[k] != store.reaches[store.slotOf[sample[k]]].forcing;
    }

    long withData = 0;
    for (int r = 0; r < p.inRow; ++r)
      for (int c = 0; c < p.inCol; ++c) withData += forcingGrid[r][c].value[1][0] >= -999.0f;

    std::printf(
        "grid %d x %d, routed cells %u (advanced %u), forcing grid %d x %d (%ld with data), "
        "%d threads\n",
        p.nRow, p.nCol, store.routed, store.advanced, p.inRow, p.inCol, withData,
        omp_get_max_threads());
    report("parameters and river list", tParams);
    report("file checks (rasters, every month's forcing)", tChecks);
    report("forcing grid allocated, coordinates", tForcingGrid);
    report("rasters read into the ordered store (loadReaches)", tLoad);
    report("  of which ordering (ReachStoreBuilder, rerun)", tOrder);
    report("first month's forcing read", tForcing);
    report("attachment: locator built", tIndex);
    report("attachment: every routed cell located", tAttach);
    const double setUp = tParams + tChecks + tForcingGrid + tLoad + tForcing + tIndex + tAttach;
    report("set-up total (ordering counted once)", setUp);
    if (!sample.empty()) {
      const double perCell = tScanSample / static_cast<double>(sample.size());
      std::printf("%-52s %9.3f s (%zu cells measured: %.3f s; %.3g s a cell)\n",
                  "attachment by the scan, scaled to every routed cell",
                  perCell * static_cast<double>(store.routed), sample.size(), tScanSample, perCell);
      std::printf("scan and locator on the sample: %ld of %zu differ\n", differing, sample.size());
    }
    return differing == 0 ? 0 : 1;
  } catch (const Refusal& refusal) {
    std::printf("%s\n", refusal.what());
    return 1;
  }
}
