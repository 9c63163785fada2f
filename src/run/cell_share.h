// How the month loop shares a run's reaches with other processes. The
// default is one process that sweeps every reach, writes every file and
// speaks for the run; kinflow-mpi gives each process a share of the units
// (whole basins, or pieces of a basin cut at confluences).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "case/run_parameters.h"
#include "engine/day_sweep.h"
#include "engine/reach_store.h"
#include "forcing/ROF.h"

namespace kinflow {

class CellShare {
 public:
  virtual ~CellShare() = default;

  // Plans the sharing before the first month. Whether this process sweeps
  // every advanced reach of the store itself, day by day: then the month loop
  // sweeps the whole store and none of the steps below is called.
  virtual bool sweepsAll(const ReachStore& store, const RunParameters& params) {
    (void)store, (void)params;
    return true;
  }

  // Runs a step that may fail in some processes only. Where processes share
  // a run, a failure in any of them stops every one with the same line.
  virtual void agree(const std::function<void()>& step) { step(); }

  // The same for a step of a day that only the writing process does. Where
  // processes share a run, its failure is held until the next agree (at the
  // month's end), which stops every process with its line; the others sweep
  // on meanwhile without waiting for the day to be written.
  virtual void agreeLater(const std::function<void()>& step) { step(); }

  // Before the first month is read: whether the run continues a saved state,
  // as the process that writes found it, and then the forcing grid's day 0
  // from that state in every process. Only the writing process reads states
  // and attaches forcing cells: the others may hold only their own reaches.
  virtual void shareContinuation(bool& continued, ForcingGrid& forcingGrid, int lastDay) {
    (void)continued, (void)forcingGrid, (void)lastDay;
  }

  // As a month's forcing is read: where processes share a run, each reads
  // the case for itself, and a file whose checksum differs from one process
  // to another stops every process with one line naming it.
  virtual void requireSameRead(const std::string& file,
                               const std::function<std::uint64_t()>& checksum) {
    (void)file, (void)checksum;
  }

  // In the first month, once the writing process has attached the reaches:
  // takes this process's reaches out of `whole` (in the writing process the
  // whole store; elsewhere the reaches this process loaded) into stores of
  // its own, with their profiles and forcing cells as the writing process
  // holds them. The whole store stays only in the process that writes.
  virtual void takeReaches(ReachStore& whole, ForcingGrid& forcingGrid,
                           const SweepSettings& settings) {
    (void)whole, (void)forcingGrid, (void)settings;
  }

  // How many days the last reaches of a month's sweep run behind its first:
  // a month of D days takes D + lag() steps.
  virtual int lag() const { return 0; }

  // Step `step` (1 .. days + lag()) of a month of `days` days: each of this
  // process's reaches through the day its place in the pipeline gives it.
  // After it, when step - lag() is a day of the month, that day's daily
  // mean and maximum of every advanced reach are in `whole` in the process
  // that writes.
  virtual void sweepStep(ReachStore& whole, int step, int days) {
    (void)whole, (void)step, (void)days;
  }

  // At a month's end: the profiles of every advanced reach into `whole` in
  // the process that writes.
  virtual void collectProfiles(ReachStore& whole) { (void)whole; }

  // Before a month is swept: `inputs` set into the regulation of every store
  // this process sweeps (a regulated river's releases and point flows).
  virtual void setMonthInputs(ReachStore& whole, const std::function<void(ReachStore&)>& inputs) {
    inputs(whole);
  }

  // Whether this process writes the result files and states.
  virtual bool writes() const { return true; }
};

}  // namespace kinflow
