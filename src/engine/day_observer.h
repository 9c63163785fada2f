// What the month loop shows to the optional outputs (gauge series, water
// balance): each simulated day's hourly values and the reach profiles at the
// start and at the end of a month, read from the store. Observers are called
// between day sweeps, on one thread, and never change the run.
#pragma once
#include "engine/reach_store.h"

namespace kinflow {

class DayObserver {
 public:
  virtual ~DayObserver() = default;
  // Before the month's first day: the profiles hold the state the month starts from.
  virtual void monthStarts(const ReachStore& store, int year, int month) = 0;
  // Every level of `day` (from 1) is swept: store.hoursOf(slot) of every
  // advanced slot holds that day's 24 final hourly outflows.
  virtual void dayDone(const ReachStore& store, int day) = 0;
  // After the month's last day and its result files: the profiles hold its end state.
  virtual void monthDone(const ReachStore& store, int year, int month) = 0;
};

}  // namespace kinflow
