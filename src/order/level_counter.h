// Routing levels: the number of distinct positive flow-accumulation values,
// counted while the raster streams past, row by row, holding only the
// distinct values seen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinflow {

class LevelCounter {
 public:
  void add(const int* values, std::size_t count);
  int levels();

 private:
  void merge();
  // Values below kMarked, the great majority, are marked in a bitmap; only
  // the rest are sorted.
  static constexpr int kMarked = 1 << 22;
  std::vector<std::uint64_t> seen_;
  std::vector<int> distinct_;  // sorted, unique, kMarked and above
  std::vector<int> pending_;
};

}  // namespace kinflow
