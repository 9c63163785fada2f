#include "engine/day_sweep.h"

#include <omp.h>
#include <sched.h>

namespace {

// An upstream reach on another thread: spin briefly, then give the core
// away, since on a busy machine the thread being waited for may be off it.
void waitForDay(const std::atomic<std::uint32_t>& finished, std::uint32_t stamp) {
  for (int spins = 0; finished.load(std::memory_order_acquire) != stamp; ++spins) {
    if (spins >= 64) sched_yield();
  }
}

}  // namespace

void advanceReachDay(ReachStore& store, std::uint32_t slot, int day,
                     const SweepSettings& settings) {
  const Reach& reach = store.reaches[slot];
  const float(*const rates)[24] = reach.forcing->value;
  double* const q = store.profileOf(slot);
  float* const hours = store.hoursOf(slot);
  const double width = reach.width;
  const std::uint32_t* const up = store.upstream.data();
  const std::uint32_t upBegin = reach.upstreamBegin;
  const std::uint32_t upEnd = store.upstreamEnd(slot);
  const float* const allHours = store.hours.data();
  for (int h = 0; h < kHoursInDay; ++h) {
    const float previous = h == 0 ? rates[day - 1][23] : rates[day][h - 1];
    const double mQlc = lateralInflow(previous, settings.topoScale, width, reach.reachLength);
    const double mQln = lateralInflow(rates[day][h], settings.topoScale, width, reach.reachLength);
    if (mQlc < 0.0 || mQln < 0.0) reportNegativeInflow(mQlc, mQln);
    double inflow = 0.0;
    for (std::uint32_t k = upBegin; k < upEnd; ++k) {
      inflow += static_cast<double>(allHours[std::size_t(up[k]) * kHoursInDay + h]);
    }
    hours[h] = advanceReachHour(q, inflow, mQln, reach.step, settings.scheme);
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
#pragma omp parallel
  {
    const std::int64_t threads = omp_get_num_threads();
    const std::int64_t thread = omp_get_thread_num();
    for (int level = 0; level < levels; ++level) {
      const std::int64_t first = store.levelStart[level];
      const std::int64_t n = store.levelStart[level + 1] - first;
      const std::int64_t begin = first + n * thread / threads;
      const std::int64_t end = first + n * (thread + 1) / threads;
      for (std::int64_t slot = begin; slot < end; ++slot) {
        for (std::uint32_t k = store.reaches[slot].upstreamBegin; k < store.upstreamEnd(slot); ++k) {
          waitForDay(finished[store.upstream[k]], stamp);
        }
        advanceReachDay(store, static_cast<std::uint32_t>(slot), day, settings_);
        finished[slot].store(stamp, std::memory_order_release);
      }
    }
  }
}
