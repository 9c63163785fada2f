// A month's forcing as one checksum, to compare what processes read.
#pragma once
#include <cstdint>
#include <functional>

#include "forcing/ROF.h"

namespace kinflow {

// Days 1..days of every forcing cell, row after row: the same sum for any
// number of threads. `forEachRow` runs a row's step for every row, in any
// order or at once (the run passes its row team; the default, one by one).
std::uint64_t forcingChecksum(
    const ForcingGrid& forcingGrid, int days,
    const std::function<void(int rows, const std::function<void(int)>& row)>& forEachRow = {});

}  // namespace kinflow
