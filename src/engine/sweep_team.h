// The threads that sweep the days. A run has a team join per month (per day
// in kinflow-mpi) with serial stretches between (reading the month's
// forcing); OpenMP's idle threads spin through such stretches and the wait
// at the join for milliseconds, which on a full machine is CPU taken from
// the run. This team's threads sleep on a condition variable instead: waking
// them costs some microseconds per join.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kinflow {

class SweepTeam {
 public:
  // `threads` >= 1, the calling thread counted as thread 0.
  explicit SweepTeam(int threads);
  ~SweepTeam();
  SweepTeam(const SweepTeam&) = delete;
  SweepTeam& operator=(const SweepTeam&) = delete;

  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // Runs work(thread) once on every thread of the team, the calling thread
  // as thread 0, and returns when all are done. An exception thrown by any
  // is rethrown here (the first one).
  void run(const std::function<void(int)>& work);

 private:
  void serve(int thread);
  void finishOne(std::exception_ptr failure);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(int)>* work_ = nullptr;
  std::uint64_t generation_ = 0;
  int running_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

// row(r) for every r in [0, rows), the rows shared out in contiguous blocks
// among OMP_NUM_THREADS threads of a team made for the call: for the run's
// whole-grid loops outside the sweep, where OpenMP's team would leave its
// threads spinning for milliseconds beside the sweep's.
void forEachRow(int rows, const std::function<void(int)>& row);

// OMP_NUM_THREADS, or omp_set_num_threads since: the size of the teams above.
int teamThreads();

// Sorts `v` by `less` on OMP_NUM_THREADS threads of a team made for the
// call: a block per thread sorted, then the blocks merged pairwise. Where no
// two elements are equivalent (set-up's keys name their cell) the result is
// std::sort's, element for element.
template <typename T, typename Less>
void sortOnTeam(std::vector<T>& v, Less less) {
  constexpr std::size_t kBlock = 32768;  // below this a block is not worth a thread
  const std::size_t n = v.size();
  const int threads = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(1, teamThreads())), n / kBlock + 1));
  if (threads == 1) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<std::size_t> bound(static_cast<std::size_t>(threads) + 1);
  for (int t = 0; t <= threads; ++t) bound[t] = n * static_cast<std::size_t>(t) / threads;
  SweepTeam team(threads);
  team.run([&](int t) { std::sort(v.begin() + bound[t], v.begin() + bound[t + 1], less); });
  std::vector<T> other(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &other;
  for (int width = 1; width < threads; width *= 2) {
    team.run([&](int t) {
      const int first = t * 2 * width;
      if (first >= threads) return;
      const std::size_t lo = bound[first];
      const std::size_t mid = bound[std::min(first + width, threads)];
      const std::size_t hi = bound[std::min(first + 2 * width, threads)];
      std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi,
                 to->begin() + lo, less);
    });
    std::swap(from, to);
  }
  if (from != &v) v.swap(other);
}

}  // namespace kinflow
