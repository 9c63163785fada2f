#include "engine/sweep_team.h"

#include <omp.h>

#include <algorithm>

namespace kinflow {

SweepTeam::SweepTeam(int threads) {
  for (int t = 1; t < threads; ++t) helpers_.emplace_back([this, t] { serve(t); });
}

SweepTeam::~SweepTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& h : helpers_) h.join();
}

void SweepTeam::finishOne(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure && !failure_) failure_ = failure;
  if (--running_ == 0) done_.notify_one();
}

void SweepTeam::serve(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* work = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      work = work_;
    }
    std::exception_ptr failure;
    try {
      (*work)(thread);
    } catch (...) {
      failure = std::current_exception();
    }
    finishOne(failure);
  }
}

void SweepTeam::run(const std::function<void(int)>& work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    running_ = size();
    failure_ = nullptr;
    ++generation_;
  }
  start_.notify_all();
  std::exception_ptr failure;
  try {
    work(0);
  } catch (...) {
    failure = std::current_exception();
  }
  finishOne(failure);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

int teamThreads() { return omp_get_max_threads(); }

void forEachRow(int rows, const std::function<void(int)>& row) {
  const int threads = std::max(1, std::min(teamThreads(), rows));
  if (threads == 1) {
    for (int r = 0; r < rows; ++r) row(r);
    return;
  }
  SweepTeam team(threads);
  team.run([&](int t) {
    const int begin = static_cast<int>(static_cast<long long>(rows) * t / threads);
    const int end = static_cast<int>(static_cast<long long>(rows) * (t + 1) / threads);
    for (int r = begin; r < end; ++r) row(r);
  });
}

}  // namespace kinflow
