// The sweep of one day: each reach through the day's 24 hours after its
// upstream reaches. Threads take whole work units of the plan (sub-basins,
// see engine/sweep_plan.h) from one queue and step each unit's groups of
// reaches side by side; a reach fed from another unit waits for that reach to
// finish the day (a per-reach day stamp). Only the day's end joins the
// threads. Every reach's bits are its own whatever the thread count.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cell/kinematic_wave.h"
#include "engine/reach_store.h"
#include "engine/sweep_plan.h"

struct SweepSettings {
  SchemeConstants scheme;
  int topoScale;
};

class DaySweep {
 public:
  // unitTarget 0: the run's default (defaultUnitTarget).
  DaySweep(const ReachStore& store, const SweepSettings& settings, std::uint32_t unitTarget = 0);

  // Day `day` of the month in the forcing (1-based; day 0 is the previous
  // month's last day). Every advanced reach's hours are that day's on return.
  void run(ReachStore& store, int day);

 private:
  SweepSettings settings_;
  SweepPlan plan_;
  std::atomic<std::uint32_t> nextUnit_{0};
  std::uint32_t stamp_ = 0;  // days swept so far
  std::unique_ptr<std::atomic<std::uint32_t>[]> finished_;  // per advanced reach: its last day's stamp
  std::vector<double> tiles_;  // per thread, (spaceSteps + 1) x kLanes
};

// Reaches advanced side by side in one thread, chosen by measurement (see
// bench/bench_calculate.cpp; 8 is also the lane count of a 512-bit vector of
// doubles): a plan's group holds up to kLanes reaches; a smaller one goes in
// groups of 4 and 2, the last one alone.
inline constexpr int kLanes = 8;

// One reach through one day on its own: the reference path.
void advanceReachDay(ReachStore& store, std::uint32_t slot, int day, const SweepSettings& settings);

// Slots slots[0 .. K - 1] through one day side by side, each with the bits
// of advanceReachDay. `tile` holds (spaceSteps + 1) * K doubles.
// Instantiated for K = 2, 4 and 8.
template <int K>
void advanceReachesDay(ReachStore& store, const std::uint32_t* slots, int day,
                       const SweepSettings& settings, double* tile);
