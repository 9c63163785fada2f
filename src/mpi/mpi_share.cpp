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

MpiShare::MpiShare(MPI_Comm comm) : comm_(comm) {
  MPI_Comm_rank(comm, &rank_);
  MPI_Comm_size(comm, &ranks_);
}

std::vector<char> MpiShare::sweptHere(const ReachStore& store, const RunParameters& params) {
  const Basins basins = findBasins(store);
  const BasinPlan plan = planBasins(basinWork(basins, params), ranks_);
  sayLine(planLine(plan));
  ownerOf_.resize(store.advanced);
  cellsOf_.assign(ranks_, 0);
  std::vector<char> swept(store.advanced);
  for (std::uint32_t slot = 0; slot < store.advanced; ++slot) {
    ownerOf_[slot] = plan.rankOf[basins.basinOf[slot]];
    ++cellsOf_[ownerOf_[slot]];
    swept[slot] = ownerOf_[slot] == rank_;
  }
  return swept;
}

void MpiShare::agree(const std::function<void()>& step) { agreeAcross(comm_, step); }

// Every rank's rows (`width` values of T per reach, in slot order) into the
// rows of the whole store on rank 0; a rank's reaches keep their order in its
// subset, so rank 0 places them by walking the owners in slot order.
template <typename T>
void MpiShare::gatherRows(const T* mine, T* whole, std::size_t width, MPI_Datatype type,
                          std::vector<T>& received) {
  std::vector<int> counts(ranks_), offsets(ranks_);
  long long total = 0;
  for (int r = 0; r < ranks_; ++r) {
    const long long values = cellsOf_[r] * static_cast<long long>(width);
    if (values > INT_MAX || total > INT_MAX) {
      stopRun("A rank's river cells are too many to gather in one message; run with more ranks");
    }
    counts[r] = static_cast<int>(values);
    offsets[r] = static_cast<int>(total);
    total += values;
  }
  if (rank_ == 0) received.resize(static_cast<std::size_t>(total));
  MPI_Gatherv(mine, counts[rank_], type, received.data(), counts.data(), offsets.data(), type, 0,
              comm_);
  if (rank_ != 0) return;
  std::vector<std::size_t> next(offsets.begin(), offsets.end());
  for (std::size_t slot = 0; slot < ownerOf_.size(); ++slot) {
    const int owner = ownerOf_[slot];
    std::memcpy(whole + slot * width, received.data() + next[owner], width * sizeof(T));
    next[owner] += width;
  }
}

void MpiShare::collectDay(ReachStore& whole, const StoreSubset& mine) {
  gatherRows(mine.store.hours.data(), whole.hours.data(), kHoursInDay, MPI_FLOAT,
             hoursReceived_);
}

void MpiShare::collectProfiles(ReachStore& whole, const StoreSubset& mine) {
  gatherRows(mine.store.profile.data(), whole.profile.data(),
             static_cast<std::size_t>(mine.store.spaceSteps) + 1, MPI_DOUBLE, profilesReceived_);
}
