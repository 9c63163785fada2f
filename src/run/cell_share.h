// How the month loop shares a run's cells with other processes. The default
// is one process that advances every cell, writes every file and speaks for
// the run; kinflow-mpi gives each process a share of the basins.
#pragma once
#include <functional>
#include <vector>

#include "run/level_index.h"
#include "run/run_parameters.h"

class CellShare {
 public:
  virtual ~CellShare() = default;

  // Which of the advanced cells (levels.cells, by position) this process
  // sweeps: every one by default.
  virtual std::vector<char> sweptHere(const LevelIndex& levels, const RunParameters& params) {
    (void)params;
    return std::vector<char>(levels.cells.size(), 1);
  }

  // Runs a step that may fail in some processes only. Where processes share
  // a run, a failure in any of them stops every one with the same line.
  virtual void agree(const std::function<void()>& step) { step(); }

  // After a month's sweep: brings the hourly records and profiles of the
  // cells swept elsewhere into this process when it writes.
  virtual void collectMonth(const LevelIndex& levels, int days, int spaceSteps) {
    (void)levels, (void)days, (void)spaceSteps;
  }

  // Whether this process writes the result files and states.
  virtual bool writes() const { return true; }
};
