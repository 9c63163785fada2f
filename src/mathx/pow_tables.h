// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR
// Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md. Constants and tables of the C library's pow
// kernel (GNU C Library 2.36, x86-64), as bit patterns: a decimal spelling could round differently.
#pragma once

#include <cstdint>

namespace kinflow {

namespace mathx {

// log(x) = k*ln2 + log(c) + log1p(z/c - 1), with a 128-entry table of c.
inline constexpr std::uint64_t kLogOffset = 0x3fe6955500000000;
inline constexpr std::uint64_t kLn2Hi = 0x3fe62e42fefa3800;
inline constexpr std::uint64_t kLn2Lo = 0x3d2ef35793c76730;
inline constexpr std::uint64_t kLogA0 = 0xbfe0000000000000;  // -0.5
inline constexpr std::uint64_t kLogA1 = 0xbfe5555555555560;
inline constexpr std::uint64_t kLogA2 = 0x3fe0000000000006;
inline constexpr std::uint64_t kLogA3 = 0x3fe999999959554e;
inline constexpr std::uint64_t kLogA4 = 0xbfe555555529a47a;
inline constexpr std::uint64_t kLogA5 = 0xbff2495b9b4845e9;
inline constexpr std::uint64_t kLogA6 = 0x3ff0002b8b263fc3;

// exp(x) = 2^(k/128) * exp(r), |r| <= ln2/256.
inline constexpr std::uint64_t kInvLn2N = 0x40671547652b82fe;    // 128/ln2
inline constexpr std::uint64_t kNegLn2HiN = 0xbf762e42fefa0000;  // -ln2/128, high part
inline constexpr std::uint64_t kNegLn2LoN = 0xbd0cf79abc9e3b3a;  // and its low part
inline constexpr std::uint64_t kExpC2 = 0x3fdffffffffffdbd;
inline constexpr std::uint64_t kExpC3 = 0x3fc555555555543c;
inline constexpr std::uint64_t kExpC4 = 0x3fa55555cf172b91;
inline constexpr std::uint64_t kExpC5 = 0x3f81111167a4d017;
inline constexpr std::uint64_t kShift = 0x4338000000000000;  // 0x1.8p52: rounds to an integer

// Row i: {1/c, unused, log(c), tail of log(c)}.
extern const std::uint64_t kPowLogTable[128 * 4];
// Row k: {tail of 2^(k/128), bits of 2^(k/128) - (k << 45)}.
extern const std::uint64_t kExpTable[128 * 2];

}  // namespace mathx

}  // namespace kinflow
