// How the month loop shares a run's reaches with other processes. The
// default is one process that sweeps every reach, writes every file and
// speaks for the run; kinflow-mpi gives each process a share of the basins.
#pragma once
#include <functional>
#include <vector>

#include "engine/reach_store.h"
#include "engine/store_subset.h"
#include "case/run_parameters.h"

class CellShare {
 public:
  virtual ~CellShare() = default;

  // Which advanced reaches (by slot) this process sweeps: every one by default.
  virtual std::vector<char> sweptHere(const ReachStore& store, const RunParameters& params) {
    (void)params;
    return std::vector<char>(store.advanced, 1);
  }

  // Runs a step that may fail in some processes only. Where processes share
  // a run, a failure in any of them stops every one with the same line.
  virtual void agree(const std::function<void()>& step) { step(); }

  // After a day's sweep of `mine`: the day's hours of every advanced reach
  // into `whole` in the process that writes.
  virtual void collectDay(ReachStore& whole, const StoreSubset& mine) { (void)whole, (void)mine; }

  // At a month's end: the profiles of every advanced reach into `whole` in
  // the process that writes.
  virtual void collectProfiles(ReachStore& whole, const StoreSubset& mine) {
    (void)whole, (void)mine;
  }

  // Whether this process writes the result files and states.
  virtual bool writes() const { return true; }
};
