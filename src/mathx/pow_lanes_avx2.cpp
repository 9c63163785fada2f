// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR
// Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md. Four lanes of the C library's FMA build of
// pow (mathx/pow_kernel_body.h), AVX2 and FMA: the operations it is written in, on one register
// of 4 lanes and on two side by side.
#include <immintrin.h>

#include <cmath>

#include "mathx/pow_kernel_shared.h"
#include "mathx/pow_lanes.h"
#include "mathx/pow_tables.h"

#define KINFLOW_POW_TARGET __attribute__((target("avx2,fma")))
// The operations go inline before anything else, as the intrinsics they wrap do.
#define KINFLOW_POW_OP __attribute__((target("avx2,fma"), always_inline)) inline

namespace kinflow {

namespace mathx {
namespace {
namespace quad {

constexpr int kLanes = 4;
using Doubles = __m256d;
using Bits = __m256i;

KINFLOW_POW_OP Bits broadcast(std::uint64_t bits) {
  return _mm256_set1_epi64x(static_cast<long long>(bits));
}
KINFLOW_POW_OP Doubles broadcastPd(std::uint64_t bits) {
  return _mm256_castsi256_pd(broadcast(bits));
}
KINFLOW_POW_OP Doubles splat(double v) { return _mm256_set1_pd(v); }
KINFLOW_POW_OP Doubles loadDoubles(const double* x) { return _mm256_loadu_pd(x); }
KINFLOW_POW_OP void storeDoubles(double* x, Doubles v) { _mm256_storeu_pd(x, v); }
KINFLOW_POW_OP Bits asBits(Doubles v) { return _mm256_castpd_si256(v); }
KINFLOW_POW_OP Doubles asDoubles(Bits v) { return _mm256_castsi256_pd(v); }
KINFLOW_POW_OP Bits addBits(Bits a, Bits b) { return _mm256_add_epi64(a, b); }
KINFLOW_POW_OP Bits subBits(Bits a, Bits b) { return _mm256_sub_epi64(a, b); }
KINFLOW_POW_OP Bits andBits(Bits a, Bits b) { return _mm256_and_si256(a, b); }
template <int n>
KINFLOW_POW_OP Bits shiftRight(Bits a) {
  return _mm256_srli_epi64(a, n);
}
template <int n>
KINFLOW_POW_OP Bits shiftLeft(Bits a) {
  return _mm256_slli_epi64(a, n);
}
KINFLOW_POW_OP Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
KINFLOW_POW_OP Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
KINFLOW_POW_OP Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
KINFLOW_POW_OP Doubles fmadd(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
KINFLOW_POW_OP Doubles fmsub(Doubles a, Doubles b, Doubles c) { return _mm256_fmsub_pd(a, b, c); }
KINFLOW_POW_OP void storeRows(long long* to, Bits rows) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(to), rows);
}

// Table rows lane by lane (tableEntry).
KINFLOW_POW_OP Doubles pick(const std::uint64_t* table, const long long* index) {
  return _mm256_set_pd(tableEntry(table, index[3]), tableEntry(table, index[2]),
                       tableEntry(table, index[1]), tableEntry(table, index[0]));
}

// k = tmp >> 52 (arithmetic): the high half of each lane shifted by 20.
KINFLOW_POW_OP Doubles exponentOf(Bits tmp) {
  const Bits high = _mm256_srai_epi32(tmp, 20);
  const Bits kLanes32 =
      _mm256_permutevar8x32_epi32(high, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
  return _mm256_cvtepi32_pd(_mm256_castsi256_si128(kLanes32));
}

// x not positive normal finite (top bits 0 or >= 0x7ff), or |y log x|
// outside [2^-54, 512).
KINFLOW_POW_OP unsigned offPath(Bits ix, Doubles ehi) {
  const Bits topx = _mm256_srli_epi64(ix, 52);
  const Bits badX = _mm256_or_si256(_mm256_cmpgt_epi64(topx, broadcast(0x7fe)),
                                    _mm256_cmpeq_epi64(topx, _mm256_setzero_si256()));
  const Bits topE = _mm256_and_si256(_mm256_srli_epi64(asBits(ehi), 52), broadcast(0x7ff));
  const Bits badE = _mm256_or_si256(_mm256_cmpgt_epi64(broadcast(0x3c9), topE),
                                    _mm256_cmpgt_epi64(topE, broadcast(0x407)));
  return static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(badX, badE))));
}

#include "mathx/pow_kernel_body.h"

}  // namespace quad

// Eight lanes in two registers. One register's chain of a table load, the
// log's and the exp's steps waits on each load and product in turn; the
// other register's independent chain fills those waits, as the eight lanes
// of an AVX-512 register do. Every lane does the operations of `quad`.
namespace pair {

constexpr int kLanes = 8;
struct Doubles {
  __m256d lo, hi;
};
struct Bits {
  __m256i lo, hi;
};

KINFLOW_POW_OP Bits broadcast(std::uint64_t bits) {
  return {quad::broadcast(bits), quad::broadcast(bits)};
}
KINFLOW_POW_OP Doubles broadcastPd(std::uint64_t bits) {
  return {quad::broadcastPd(bits), quad::broadcastPd(bits)};
}
KINFLOW_POW_OP Doubles splat(double v) { return {quad::splat(v), quad::splat(v)}; }
KINFLOW_POW_OP Doubles loadDoubles(const double* x) {
  return {quad::loadDoubles(x), quad::loadDoubles(x + 4)};
}
KINFLOW_POW_OP void storeDoubles(double* x, Doubles v) {
  quad::storeDoubles(x, v.lo);
  quad::storeDoubles(x + 4, v.hi);
}
KINFLOW_POW_OP Bits asBits(Doubles v) { return {quad::asBits(v.lo), quad::asBits(v.hi)}; }
KINFLOW_POW_OP Doubles asDoubles(Bits v) { return {quad::asDoubles(v.lo), quad::asDoubles(v.hi)}; }
KINFLOW_POW_OP Bits addBits(Bits a, Bits b) {
  return {quad::addBits(a.lo, b.lo), quad::addBits(a.hi, b.hi)};
}
KINFLOW_POW_OP Bits subBits(Bits a, Bits b) {
  return {quad::subBits(a.lo, b.lo), quad::subBits(a.hi, b.hi)};
}
KINFLOW_POW_OP Bits andBits(Bits a, Bits b) {
  return {quad::andBits(a.lo, b.lo), quad::andBits(a.hi, b.hi)};
}
template <int n>
KINFLOW_POW_OP Bits shiftRight(Bits a) {
  return {quad::shiftRight<n>(a.lo), quad::shiftRight<n>(a.hi)};
}
template <int n>
KINFLOW_POW_OP Bits shiftLeft(Bits a) {
  return {quad::shiftLeft<n>(a.lo), quad::shiftLeft<n>(a.hi)};
}
KINFLOW_POW_OP Doubles add(Doubles a, Doubles b) {
  return {quad::add(a.lo, b.lo), quad::add(a.hi, b.hi)};
}
KINFLOW_POW_OP Doubles sub(Doubles a, Doubles b) {
  return {quad::sub(a.lo, b.lo), quad::sub(a.hi, b.hi)};
}
KINFLOW_POW_OP Doubles mul(Doubles a, Doubles b) {
  return {quad::mul(a.lo, b.lo), quad::mul(a.hi, b.hi)};
}
KINFLOW_POW_OP Doubles fmadd(Doubles a, Doubles b, Doubles c) {
  return {quad::fmadd(a.lo, b.lo, c.lo), quad::fmadd(a.hi, b.hi, c.hi)};
}
KINFLOW_POW_OP Doubles fmsub(Doubles a, Doubles b, Doubles c) {
  return {quad::fmsub(a.lo, b.lo, c.lo), quad::fmsub(a.hi, b.hi, c.hi)};
}
KINFLOW_POW_OP void storeRows(long long* to, Bits rows) {
  quad::storeRows(to, rows.lo);
  quad::storeRows(to + 4, rows.hi);
}
KINFLOW_POW_OP Doubles pick(const std::uint64_t* table, const long long* index) {
  return {quad::pick(table, index), quad::pick(table, index + 4)};
}
KINFLOW_POW_OP Doubles exponentOf(Bits tmp) {
  return {quad::exponentOf(tmp.lo), quad::exponentOf(tmp.hi)};
}
KINFLOW_POW_OP unsigned offPath(Bits ix, Doubles ehi) {
  return quad::offPath(ix.lo, ehi.lo) | (quad::offPath(ix.hi, ehi.hi) << 4);
}

#include "mathx/pow_kernel_body.h"

}  // namespace pair
}  // namespace

KINFLOW_POW_TARGET void powLanesAvx2(const double* x, double* out, double y) {
  if (exponentOnPath(y)) {
    quad::lanes(x, out, y);
  } else {
    for (int l = 0; l < 4; ++l) out[l] = std::pow(x[l], y);
  }
}

KINFLOW_POW_TARGET void powArrayAvx2(const double* x, double* out, std::size_t n, double y) {
  std::size_t i = 0;
  if (exponentOnPath(y)) {
    for (; i + 8 <= n; i += 8) pair::lanes(x + i, out + i, y);
    if (i + 4 <= n) {
      quad::lanes(x + i, out + i, y);
      i += 4;
    }
  }
  for (; i < n; ++i) out[i] = std::pow(x[i], y);
}

}  // namespace mathx

}  // namespace kinflow
