// What the month loop shows to the optional outputs (gauge series, water
// balance): each simulated day's hourly values, and the reach profiles at the
// start and at the end of a month. Observers run between sweeps, on one
// thread, and never change the run.
#pragma once
#include "cell/Cell.h"

class DayObserver {
 public:
  virtual ~DayObserver() = default;
  // Before the month's first day: the profiles hold the state the month starts from.
  virtual void monthStarts(int year, int month) = 0;
  // dayHours() of every advanced cell is final for `day` (from 1).
  virtual void dayDone(int day) = 0;
  // After the month's last day and its result files: the profiles hold its end state.
  virtual void monthDone(int year, int month) = 0;
};

// The 24 hourly outflows (m3/s) of an advanced cell on `day` (from 1); valid in dayDone.
inline const float* dayHours(const Cell& cell, int day) { return cell.hourlyFlow[day - 1]; }
