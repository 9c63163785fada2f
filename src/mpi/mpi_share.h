// A run's basins shared out among the ranks of an MPI job: each rank sweeps
// the cells of its basins, rank 0 gathers every month's records and writes
// the files and states, and a failure in any rank stops every rank with the
// failing rank's line.
#pragma once
#include <mpi.h>

#include <functional>
#include <vector>

#include "run/cell_share.h"

// Runs a step on every rank of comm. When it refuses on any rank, every rank
// throws the refusal of the lowest such rank; no rank is left waiting.
void agreeAcross(MPI_Comm comm, const std::function<void()>& step);

class MpiShare : public CellShare {
 public:
  explicit MpiShare(MPI_Comm comm);

  // Plans the basins (rank 0 prints the plan's line) and keeps this rank's.
  std::vector<char> sweptHere(const ReachStore& store, const RunParameters& params) override;
  void agree(const std::function<void()>& step) override;
  void collectDay(ReachStore& whole, const StoreSubset& mine) override;
  void collectProfiles(ReachStore& whole, const StoreSubset& mine) override;
  bool writes() const override { return rank_ == 0; }

 private:
  template <typename T>
  void gatherRows(const T* mine, T* whole, std::size_t width, MPI_Datatype type,
                  std::vector<T>& received);

  MPI_Comm comm_;
  int rank_ = 0;
  int ranks_ = 1;
  std::vector<int> ownerOf_;         // per advanced slot of the whole store: its rank
  std::vector<long long> cellsOf_;   // per rank: its advanced reaches
  std::vector<float> hoursReceived_;
  std::vector<double> profilesReceived_;
};
