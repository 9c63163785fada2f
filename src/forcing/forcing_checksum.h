// A month's forcing as one checksum, to compare what processes read.
#pragma once
#include <cstdint>

#include "forcing/ROF.h"

// Days 1..days of every forcing cell, row after row: the same sum for any
// number of threads.
std::uint64_t forcingChecksum(const ForcingGrid& forcingGrid, int days);
