// Routing levels. Equal values and their places in the grid do not matter.
#include "order/level_counter.h"

#include <algorithm>
#include <iterator>

namespace kinflow {

void LevelCounter::add(const int* values, std::size_t count) {
  if (seen_.empty()) seen_.assign(kMarked / 64, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const int v = values[i];
    if (v <= 0) continue;
    if (v < kMarked) {
      seen_[v >> 6] |= std::uint64_t{1} << (v & 63);
    } else {
      pending_.push_back(v);
    }
  }
  if (pending_.size() > (1u << 20) + distinct_.size()) merge();
}

void LevelCounter::merge() {
  std::sort(pending_.begin(), pending_.end());
  pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
  std::vector<int> both;
  both.reserve(distinct_.size() + pending_.size());
  std::set_union(distinct_.begin(), distinct_.end(), pending_.begin(), pending_.end(),
                 std::back_inserter(both));
  distinct_.swap(both);
  pending_.clear();
}

int LevelCounter::levels() {
  merge();
  std::size_t marked = 0;
  for (std::uint64_t word : seen_) marked += static_cast<std::size_t>(__builtin_popcountll(word));
  return static_cast<int>(distinct_.size() + marked);
}

}  // namespace kinflow
