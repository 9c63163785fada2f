#include "mpi/mpi_share.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "base/console.h"
#include "run/basins.h"

void agreeAcross(MPI_Comm comm, const std::function<void()>& step) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  std::string line;
  bool failed = false;
  try {
    step();
  } catch (const Refusal& refusal) {
    line = refusal.what();
    failed = true;
  } catch (const std::bad_alloc&) {
    line = "Not enough memory to continue the run";
    failed = true;
  }
  int first = failed ? rank : ranks;
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, comm);
  if (first == ranks) return;
  int length = static_cast<int>(line.size());
  MPI_Bcast(&length, 1, MPI_INT, first, comm);
  line.resize(length);
  MPI_Bcast(line.data(), length, MPI_CHAR, first, comm);
  stopRun(line);
}

MpiShare::MpiShare(MPI_Comm comm, const CellGrid& cellGrid) : comm_(comm), cellGrid_(cellGrid) {
  MPI_Comm_rank(comm, &rank_);
  MPI_Comm_size(comm, &ranks_);
}

std::vector<char> MpiShare::sweptHere(const LevelIndex& levels, const RunParameters& params) {
  const Basins basins = findBasins(levels, cellGrid_);
  const BasinPlan plan = planBasins(basinWork(basins, params), ranks_);
  sayLine(planLine(plan));
  ownerOf_.resize(levels.cells.size());
  std::vector<char> swept(levels.cells.size());
  for (std::size_t i = 0; i < levels.cells.size(); ++i) {
    ownerOf_[i] = plan.rankOf[basins.basinOf[i]];
    swept[i] = ownerOf_[i] == rank_;
  }
  return swept;
}

void MpiShare::agree(const std::function<void()>& step) { agreeAcross(comm_, step); }

// Every cell's month travels as its hourly record (days x 24 floats) and its
// profile (spaceSteps + 1 doubles), in level order, so that rank 0 holds what
// a single process would have and writes with kinflow's own writers.
void MpiShare::collectMonth(const LevelIndex& levels, int days, int spaceSteps) {
  if (ranks_ == 1) return;
  const std::size_t hourBytes = static_cast<std::size_t>(days) * kHoursPerDay * sizeof(float);
  const std::size_t profileBytes = static_cast<std::size_t>(spaceSteps + 1) * sizeof(double);
  const std::size_t cellBytes = hourBytes + profileBytes;

  std::vector<long long> cellsOf(ranks_, 0);
  for (int owner : ownerOf_) ++cellsOf[owner];
  std::vector<int> counts(ranks_), offsets(ranks_);
  long long total = 0;
  for (int r = 0; r < ranks_; ++r) {
    const long long bytes = r == 0 ? 0 : cellsOf[r] * static_cast<long long>(cellBytes);
    if (bytes > INT_MAX || total > INT_MAX) stopRun("A rank's month of river cells is too large to gather (2 GiB); run with more ranks");
    counts[r] = static_cast<int>(bytes);
    offsets[r] = static_cast<int>(total);
    total += bytes;
  }

  if (rank_ != 0) {
    sent_.resize(counts[rank_]);
    unsigned char* at = sent_.data();
    for (std::size_t i = 0; i < levels.cells.size(); ++i) {
      if (ownerOf_[i] != rank_) continue;
      const Cell& cell = *levels.cells[i];
      std::memcpy(at, cell.hourlyFlow.get(), hourBytes);
      std::memcpy(at + hourBytes, cell.qCurrent.get(), profileBytes);
      at += cellBytes;
    }
  } else {
    received_.resize(static_cast<std::size_t>(total));
  }
  MPI_Gatherv(sent_.data(), rank_ == 0 ? 0 : counts[rank_], MPI_BYTE, received_.data(),
              counts.data(), offsets.data(), MPI_BYTE, 0, comm_);
  if (rank_ != 0) return;

  std::vector<std::size_t> next(offsets.begin(), offsets.end());
  for (std::size_t i = 0; i < levels.cells.size(); ++i) {
    const int owner = ownerOf_[i];
    if (owner == 0) continue;
    Cell& cell = *levels.cells[i];
    const unsigned char* at = received_.data() + next[owner];
    std::memcpy(cell.hourlyFlow.get(), at, hourBytes);
    std::memcpy(cell.qCurrent.get(), at + hourBytes, profileBytes);
    next[owner] += cellBytes;
  }
}
