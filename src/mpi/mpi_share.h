// A run's basins shared out among the ranks of an MPI job: each rank sweeps
// the cells of its basins, rank 0 gathers every month's records and writes
// the files and states, and a failure in any rank stops every rank with the
// failing rank's line.
#pragma once
#include <mpi.h>

#include <functional>
#include <vector>

#include "cell/Cell.h"
#include "run/cell_share.h"

// Runs a step on every rank of comm. When it refuses on any rank, every rank
// throws the refusal of the lowest such rank; no rank is left waiting.
void agreeAcross(MPI_Comm comm, const std::function<void()>& step);

class MpiShare : public CellShare {
 public:
  MpiShare(MPI_Comm comm, const CellGrid& cellGrid);

  // Plans the basins (rank 0 prints the plan's line) and keeps this rank's.
  std::vector<char> sweptHere(const LevelIndex& levels, const RunParameters& params) override;
  void agree(const std::function<void()>& step) override;
  void collectMonth(const LevelIndex& levels, int days, int spaceSteps) override;
  bool writes() const override { return rank_ == 0; }

 private:
  MPI_Comm comm_;
  int rank_ = 0;
  int ranks_ = 1;
  const CellGrid& cellGrid_;
  std::vector<int> ownerOf_;  // per advanced cell (levels.cells position): its rank
  std::vector<unsigned char> sent_, received_;
};
