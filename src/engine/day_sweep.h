// The sweep of one day: every level in turn, each reach of a level through
// the day's 24 hours. The reaches of one level never feed one another, so
// each thread takes a fixed share of every level and goes on to its share of
// the next level without waiting for the others; a reach whose upstream
// reach belongs to another thread waits for that one reach to finish the day
// (a per-reach day stamp). Only the day's end joins the threads. Every
// reach's bits are its own whatever the thread count.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cell/kinematic_wave.h"
#include "cell/nonlinear_wave.h"
#include "engine/reach_store.h"

struct SweepSettings {
  SchemeConstants scheme;
  int topoScale;
  SchemeKind kind = SchemeKind::Linear;
};

class DaySweep {
 public:
  DaySweep(const ReachStore& store, const SweepSettings& settings);

  // Day `day` of the month in the forcing (1-based; day 0 is the previous
  // month's last day). Every advanced reach's hours are that day's on return.
  void run(ReachStore& store, int day);

 private:
  SweepSettings settings_;
  std::uint32_t stamp_ = 0;  // days swept so far
  std::unique_ptr<std::atomic<std::uint32_t>[]> finished_;  // per advanced reach: its last day's stamp
  std::vector<double> tiles_;  // per thread, (spaceSteps + 1) x kLanes
};

// Reaches advanced side by side in one thread, chosen by measurement (see
// bench/bench_calculate.cpp; 8 is also the lane count of a 512-bit vector of
// doubles): a level's share is taken in groups of kLanes consecutive slots,
// the rest in groups of 4 and 2, the last one alone.
inline constexpr int kLanes = 8;

// One reach through one day on its own: the reference path.
void advanceReachDay(ReachStore& store, std::uint32_t slot, int day, const SweepSettings& settings);

// Slots first .. first + count - 1 (count <= kNonlinearLanes) through one
// day with the nonlinear scheme, side by side, each with the bits it has
// alone (see advanceReachesHourNonlinear); `roots` holds (spaceSteps + 1) *
// count doubles. Sets the reaches' entries of store.dryWithdrawal when the
// store keeps them.
void advanceReachesDayNonlinear(ReachStore& store, std::uint32_t first, int count, int day,
                                const SweepSettings& settings, double* roots);

// Slots first .. first + K - 1 through one day side by side, each with the
// bits of advanceReachDay. `tile` holds (spaceSteps + 1) * K doubles.
// Instantiated for K = 2, 4 and 8.
template <int K>
void advanceReachesDay(ReachStore& store, std::uint32_t first, int day,
                       const SweepSettings& settings, double* tile);
