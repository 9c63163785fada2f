// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR
// Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md. What every lane kernel shares: the exponent
// test of the C library's pow, the bit casts of the kernels' constants and their table loads.
#pragma once

#include <cstdint>
#include <cstring>

namespace kinflow {

namespace mathx {

inline std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A table's entry by index: on the CPUs measured, plain loads lane by lane
// beat a gather.
inline double tableEntry(const std::uint64_t* table, long long i) {
  double v;
  std::memcpy(&v, table + i, sizeof v);
  return v;
}

// The library's main path needs 2^-65 <= |y| < 2^63; other exponents go to
// std::pow whole.
inline bool exponentOnPath(double y) { return ((bitsOf(y) >> 52) & 0x7ff) - 0x3be < 0x80; }

}  // namespace mathx

}  // namespace kinflow
