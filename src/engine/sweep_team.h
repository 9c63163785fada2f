// The threads that sweep the days. A run has a team join per month (per day
// in kinflow-mpi) with serial stretches between (reading the month's
// forcing); OpenMP's idle threads spin through such stretches and the wait
// at the join for milliseconds, which on a full machine is CPU taken from
// the run. This team's threads sleep on a condition variable instead: waking
// them costs some microseconds per join.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
