// Routing levels: the distinct positive flow-accumulation values, ascending.
#pragma once
#include <cstddef>
#include <vector>

#include "cell/Cell.h"

int makeBasinList(int nRow, int nCol, const CellGrid& cellGrid, std::vector<int>& basinList);

// The same count taken while the raster streams past, row by row, holding
// only the distinct values seen.
class LevelCounter {
 public:
  void add(const int* values, std::size_t count);
  int levels();

 private:
  void merge();
  std::vector<int> distinct_;  // sorted, unique
  std::vector<int> pending_;
};
