#include "engine/day_sweep.h"

#include <omp.h>
#include <sched.h>

#include <cmath>
#include <vector>

#include "cell/kinematic_wave_lanes.h"

namespace {

// An upstream reach on another thread: spin briefly, then give the core
// away, since on a busy machine the thread being waited for may be off it.
void waitForDay(const std::atomic<std::uint32_t>& finished, std::uint32_t stamp) {
  for (int spins = 0; finished.load(std::memory_order_acquire) != stamp; ++spins) {
    if (spins >= 64) sched_yield();
  }
}

// The lateral inflows of one hour and the sum of the upstream outflows
// into the reach: the part of an hour before its node steps.
struct HourInputs {
  double inflow;
  double lateral;
};

inline HourInputs hourInputs(const ReachStore& store, std::uint32_t slot, int day, int h,
                             int topoScale) {
  const Reach& reach = store.reaches[slot];
  const float(*const rates)[24] = reach.forcing->value;
  const double width = reach.width;
  const float previous = h == 0 ? rates[day - 1][23] : rates[day][h - 1];
  const double mQlc = lateralInflow(previous, topoScale, width, reach.reachLength);
  const double mQln = lateralInflow(rates[day][h], topoScale, width, reach.reachLength);
  if (mQlc < 0.0 || mQln < 0.0) reportNegativeInflow(mQlc, mQln);
  double inflow = 0.0;
  const float* const allHours = store.hours.data();
  for (std::uint32_t k = reach.upstreamBegin, end = store.upstreamEnd(slot); k < end; ++k) {
    inflow += static_cast<double>(allHours[std::size_t(store.upstream[k]) * kHoursInDay + h]);
  }
  return {inflow, mQln};
}

}  // namespace

template <int K>
void advanceReachesDay(ReachStore& store, std::uint32_t first, int day,
                       const SweepSettings& settings, double* tile) {
  const int nodes = store.spaceSteps + 1;
  LaneReaches<K> lanes;
  for (int i = 0; i < K; ++i) {
    const ReachStep& step = store.reaches[first + i].step;
    lanes.dx[i] = step.dx;
    lanes.dtOverDx[i] = step.dtOverDx;
    lanes.alphaRoot[i] = step.alphaRoot;
    const double* q = store.profileOf(first + i);
    for (int j = 0; j < nodes; ++j) tile[j * K + i] = q[j];
  }
  double inflow[K], lateral[K];
  float outflow[K];
  for (int h = 0; h < kHoursInDay; ++h) {
    for (int i = 0; i < K; ++i) {
      const HourInputs in = hourInputs(store, first + i, day, h, settings.topoScale);
      inflow[i] = in.inflow;
      lateral[i] = in.lateral;
    }
    advanceReachesHour<K>(tile, inflow, lateral, lanes, settings.scheme, outflow);
    for (int i = 0; i < K; ++i) store.hoursOf(first + i)[h] = outflow[i];
  }
  for (int i = 0; i < K; ++i) {
    double* q = store.profileOf(first + i);
    for (int j = 0; j < nodes; ++j) q[j] = tile[j * K + i];
  }
}

template void advanceReachesDay<2>(ReachStore&, std::uint32_t, int, const SweepSettings&, double*);
template void advanceReachesDay<4>(ReachStore&, std::uint32_t, int, const SweepSettings&, double*);
template void advanceReachesDay<8>(ReachStore&, std::uint32_t, int, const SweepSettings&, double*);

void advanceReachDay(ReachStore& store, std::uint32_t slot, int day,
                     const SweepSettings& settings) {
  double* const q = store.profileOf(slot);
  float* const hours = store.hoursOf(slot);
  const ReachStep& step = store.reaches[slot].step;
  for (int h = 0; h < kHoursInDay; ++h) {
    const HourInputs in = hourInputs(store, slot, day, h, settings.topoScale);
    hours[h] = advanceReachHour(q, in.inflow, in.lateral, step, settings.scheme);
  }
}

void advanceReachesDayNonlinear(ReachStore& store, std::uint32_t first, int count, int day,
                                const SweepSettings& settings, double* roots) {
  const int N = store.spaceSteps;
  double* q[kNonlinearLanes];
  const ReachStep* steps[kNonlinearLanes];
  double inflow[kNonlinearLanes], lateral[kNonlinearLanes], dry[kNonlinearLanes];
  float outflow[kNonlinearLanes];
  for (int i = 0; i < count; ++i) {
    q[i] = store.profileOf(first + i);
    steps[i] = &store.reaches[first + i].step;
    dry[i] = 0.0;
    // As nonlinearRoots forms them for one reach.
    for (int j = 1; j <= N; ++j) roots[j * count + i] = std::pow(q[i][j], 1.0 / settings.scheme.m);
  }
  for (int h = 0; h < kHoursInDay; ++h) {
    for (int i = 0; i < count; ++i) {
      const HourInputs in = hourInputs(store, first + i, day, h, settings.topoScale);
      inflow[i] = in.inflow;
      lateral[i] = in.lateral;
    }
    advanceReachesHourNonlinear(q, roots, count, inflow, lateral, steps, settings.scheme, dry, outflow);
    for (int i = 0; i < count; ++i) store.hoursOf(first + i)[h] = outflow[i];
  }
  if (!store.dryWithdrawal.empty()) {
    for (int i = 0; i < count; ++i) store.dryWithdrawal[first + i] = dry[i];
  }
}

DaySweep::DaySweep(const ReachStore& store, const SweepSettings& settings)
    : settings_(settings), finished_(new std::atomic<std::uint32_t>[store.advanced]) {
  for (std::uint32_t s = 0; s < store.advanced; ++s) finished_[s].store(0, std::memory_order_relaxed);
}

void DaySweep::run(ReachStore& store, int day) {
  const std::uint32_t stamp = ++stamp_;
  const int levels = store.levelCount();
  std::atomic<std::uint32_t>* const finished = finished_.get();
  // Per thread, the profiles of a group side by side for the whole day.
  const std::size_t tileSize = static_cast<std::size_t>(store.spaceSteps + 1) * kLanes;
  const std::size_t teamSize = static_cast<std::size_t>(omp_get_max_threads());
  if (tiles_.size() < teamSize * tileSize) tiles_.resize(teamSize * tileSize);
  double* const tiles = tiles_.data();
#pragma omp parallel
  {
    const std::int64_t threads = omp_get_num_threads();
    const std::int64_t thread = omp_get_thread_num();
    double* const tile = tiles + thread * tileSize;
    for (int level = 0; level < levels; ++level) {
      const std::int64_t first = store.levelStart[level];
      const std::int64_t n = store.levelStart[level + 1] - first;
      const std::int64_t begin = first + n * thread / threads;
      const std::int64_t end = first + n * (thread + 1) / threads;
      for (std::int64_t slot = begin; slot < end;) {
        // Groups of kLanes, then of 4 and 2 for the rest, the last one alone.
        const std::int64_t left = end - slot;
        const int count = left >= kLanes ? kLanes : left >= 4 ? 4 : left >= 2 ? 2 : 1;
        for (std::int64_t s = slot; s < slot + count; ++s) {
          for (std::uint32_t k = store.reaches[s].upstreamBegin; k < store.upstreamEnd(s); ++k) {
            waitForDay(finished[store.upstream[k]], stamp);
          }
        }
        const auto first = static_cast<std::uint32_t>(slot);
        static_assert(kLanes <= kNonlinearLanes, "a group's roots fit the tile");
        if (settings_.kind == SchemeKind::Nonlinear) {
          advanceReachesDayNonlinear(store, first, count, day, settings_, tile);
        } else switch (count) {
          case kLanes: advanceReachesDay<kLanes>(store, first, day, settings_, tile); break;
          case 4: advanceReachesDay<4>(store, first, day, settings_, tile); break;
          case 2: advanceReachesDay<2>(store, first, day, settings_, tile); break;
          default: advanceReachDay(store, first, day, settings_); break;
        }
        for (std::int64_t s = slot; s < slot + count; ++s) {
          finished[s].store(stamp, std::memory_order_release);
        }
        slot += count;
      }
    }
  }
}
