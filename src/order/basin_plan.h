// Basins, and the units of basins cut at confluences (order/basin_units.h),
// shared out among processes. Water never passes between basins that drain
// to different outlets, so a whole basin is swept by one process with no
// exchange; a unit passes only its outlet's hours to its parent's process.
// The plan is a pure function of the units: every process computes the same one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kinflow {

struct BasinWork {
  std::int64_t outlet;  // grid position of the outlet, row * nCol + col, row 0 north
  std::uint64_t work;   // node updates per month
  int depth = 0;        // of a unit of a cut basin: units between it and the basin's outlet
};

struct BasinPlan {
  std::vector<int> rankOf;          // per basin, in the order given
  std::vector<std::uint64_t> load;  // per rank: node updates per month
  std::uint64_t largestBasin = 0;   // node updates per month
};

// Largest work first (equal work: deeper first, so that a tributary unit is
// not started after its parent; then smaller outlet first), each onto the
// least-loaded rank (equal load: lower rank). Units of cut basins are planned
// like whole basins.
BasinPlan planBasins(const std::vector<BasinWork>& basins, int ranks);

// The largest rank's load over the mean load (1 for a perfect balance).
double imbalance(const BasinPlan& plan);

// The most that more ranks can gain: all work over the largest basin's.
double speedUpBound(const BasinPlan& plan);

// "MPI: R ranks, B basins; largest rank x.xxx the mean work (a against m node
// updates a month); the largest basin bounds the speed-up at s".
std::string planLine(const BasinPlan& plan);

// The month's sweep as a pipeline (see mpi/mpi_share.h): a unit of depth k
// works steps D - k + 1 to D - k + days, D the deepest unit's depth, its work
// spread evenly over them, and a step lasts as long as its busiest rank's
// share. All work over the sum of the steps' largest shares: the most the
// ranks can gain with that pipeline (ranks / imbalance when nothing is cut).
double pipelineBound(const std::vector<BasinWork>& units, const BasinPlan& plan, int days);

// What cutting did to the basins of a plan of units.
struct CutSummary {
  std::size_t basins = 0;
  int cutBasins = 0;         // basins cut into more than one unit
  std::size_t cutUnits = 0;  // the units of those basins
  int depth = 0;             // the deepest unit's depth
  int days = 0;              // of the month planned for
  double pipeline = 0;       // pipelineBound of the plan
};

// The plan's lines: planLine's alone when no basin was cut; otherwise it
// counts basins, bounds the speed-up by the largest unit, and a second line
// "MPI: c basins cut at confluences into u units, nested d deep; a month of n
// days takes n + d steps, which bound the speed-up at p x" follows.
std::vector<std::string> planLines(const BasinPlan& plan, const CutSummary& cut);

}  // namespace kinflow
