// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md.
// What every lane kernel shares: the exponent test of the C library's pow and
// the bit casts of the kernels' constants.
#pragma once

#include <cstdint>
#include <cstring>

namespace mathx {

inline std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The library's main path needs 2^-65 <= |y| < 2^63; other exponents go to
// std::pow whole.
inline bool exponentOnPath(double y) { return ((bitsOf(y) >> 52) & 0x7ff) - 0x3be < 0x80; }

}  // namespace mathx
