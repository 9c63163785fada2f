// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md.
// Eight lanes of the C library's FMA build of pow, AVX-512F: the operations
// of the four-lane kernel in the same order, twice as wide; lanes off the
// path get std::pow afterwards.
// GCC 12 warns inside its own AVX-512 headers (their undefined-vector idiom).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "mathx/pow_kernel_shared.h"
#include "mathx/pow_lanes.h"
#include "mathx/pow_tables.h"

#define KINFLOW_AVX512 __attribute__((target("avx512f")))

namespace mathx {
namespace {

KINFLOW_AVX512 inline __m512i broadcast(std::uint64_t bits) {
  return _mm512_set1_epi64(static_cast<long long>(bits));
}

KINFLOW_AVX512 inline __m512d broadcastPd(std::uint64_t bits) {
  return _mm512_castsi512_pd(broadcast(bits));
}

// Table entries lane by lane: on the CPUs measured, plain loads beat a gather.
inline double entry(const std::uint64_t* table, long long i) {
  double v;
  std::memcpy(&v, table + i, sizeof v);
  return v;
}

KINFLOW_AVX512 inline __m512d pick(const std::uint64_t* table, const long long* index) {
  return _mm512_set_pd(entry(table, index[7]), entry(table, index[6]), entry(table, index[5]),
                       entry(table, index[4]), entry(table, index[3]), entry(table, index[2]),
                       entry(table, index[1]), entry(table, index[0]));
}

// One group of lanes; y is on the path.
KINFLOW_AVX512 __attribute__((always_inline)) inline void lanes(const double* xs, double* out,
                                                                double y) {
  const __m512d x = _mm512_loadu_pd(xs);
  const __m512i ix = _mm512_castpd_si512(x);

  // log(x) as hi + lo: x = 2^k z, z near c = 1/invc of row i.
  const __m512i tmp = _mm512_sub_epi64(ix, broadcast(kLogOffset));
  const __m512i row =
      _mm512_slli_epi64(_mm512_and_si512(_mm512_srli_epi64(tmp, 45), broadcast(127)), 2);
  // k = tmp >> 52 (arithmetic), converted from 32 bits as the library does.
  const __m512d kd = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(_mm512_srai_epi64(tmp, 52)));
  const __m512d z = _mm512_castsi512_pd(
      _mm512_sub_epi64(ix, _mm512_and_si512(tmp, broadcast(0xfff0000000000000))));
  alignas(64) long long rows[8];
  _mm512_store_si512(reinterpret_cast<__m512i*>(rows), row);
  const __m512d invc = pick(kPowLogTable, rows);
  const __m512d logc = pick(kPowLogTable + 2, rows);
  const __m512d logctail = pick(kPowLogTable + 3, rows);

  const __m512d t1 = _mm512_fmadd_pd(kd, broadcastPd(kLn2Hi), logc);
  const __m512d lo1 = _mm512_fmadd_pd(kd, broadcastPd(kLn2Lo), logctail);
  const __m512d r = _mm512_fmadd_pd(z, invc, _mm512_set1_pd(-1.0));
  const __m512d ar = _mm512_mul_pd(r, broadcastPd(kLogA0));
  const __m512d a12 = _mm512_fmadd_pd(r, broadcastPd(kLogA2), broadcastPd(kLogA1));
  const __m512d a34 = _mm512_fmadd_pd(r, broadcastPd(kLogA4), broadcastPd(kLogA3));
  const __m512d t2 = _mm512_add_pd(r, t1);
  const __m512d ar2 = _mm512_mul_pd(r, ar);
  const __m512d d = _mm512_sub_pd(t1, t2);
  const __m512d ar3 = _mm512_mul_pd(r, ar2);
  const __m512d lo3 = _mm512_fmsub_pd(ar, r, ar2);
  const __m512d lo2 = _mm512_add_pd(d, r);
  const __m512d a56 = _mm512_fmadd_pd(r, broadcastPd(kLogA6), broadcastPd(kLogA5));
  const __m512d hi = _mm512_add_pd(t2, ar2);
  const __m512d e = _mm512_sub_pd(t2, hi);
  const __m512d a36 = _mm512_fmadd_pd(a56, ar2, a34);
  const __m512d lo4 = _mm512_add_pd(e, ar2);
  const __m512d a16 = _mm512_fmadd_pd(ar2, a36, a12);
  __m512d lo = _mm512_add_pd(lo1, lo2);
  lo = _mm512_add_pd(lo, lo3);
  lo = _mm512_add_pd(lo, lo4);
  lo = _mm512_fmadd_pd(ar3, a16, lo);
  const __m512d logHi = _mm512_add_pd(hi, lo);
  const __m512d logLo = _mm512_add_pd(_mm512_sub_pd(hi, logHi), lo);

  // y log(x) as ehi + elo.
  const __m512d vy = _mm512_set1_pd(y);
  const __m512d ehi = _mm512_mul_pd(vy, logHi);
  const __m512d elo = _mm512_fmadd_pd(vy, logLo, _mm512_fmsub_pd(logHi, vy, ehi));

  // exp(ehi + elo) = 2^(k/128) exp(r).
  __m512d kn = _mm512_fmadd_pd(ehi, broadcastPd(kInvLn2N), broadcastPd(kShift));
  const __m512i ki = _mm512_castpd_si512(kn);
  kn = _mm512_sub_pd(kn, broadcastPd(kShift));
  __m512d er = _mm512_fmadd_pd(kn, broadcastPd(kNegLn2HiN), ehi);
  er = _mm512_fmadd_pd(kn, broadcastPd(kNegLn2LoN), er);
  const __m512i expRow = _mm512_slli_epi64(_mm512_and_si512(ki, broadcast(127)), 1);
  const __m512i top = _mm512_slli_epi64(ki, 45);
  alignas(64) long long entries[8];
  _mm512_store_si512(reinterpret_cast<__m512i*>(entries), expRow);
  const __m512d tail = pick(kExpTable, entries);
  const __m512i sbits = _mm512_add_epi64(_mm512_castpd_si512(pick(kExpTable + 1, entries)), top);
  er = _mm512_add_pd(elo, er);
  const __m512d c23 = _mm512_fmadd_pd(er, broadcastPd(kExpC3), broadcastPd(kExpC2));
  const __m512d tailR = _mm512_add_pd(er, tail);
  const __m512d r2 = _mm512_mul_pd(er, er);
  const __m512d c45 = _mm512_fmadd_pd(er, broadcastPd(kExpC5), broadcastPd(kExpC4));
  const __m512d sum = _mm512_fmadd_pd(c23, r2, tailR);
  const __m512d r4 = _mm512_mul_pd(r2, r2);
  const __m512d poly = _mm512_fmadd_pd(c45, r4, sum);
  const __m512d scale = _mm512_castsi512_pd(sbits);
  _mm512_storeu_pd(out, _mm512_fmadd_pd(poly, scale, scale));

  // Off the path: x not positive normal finite (top bits 0 or >= 0x7ff), or
  // |y log x| outside [2^-54, 512).
  const __m512i topx = _mm512_srli_epi64(ix, 52);
  const __mmask8 badX =
      _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(topx, broadcast(1)), broadcast(0x7fd));
  const __m512i topE =
      _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(ehi), 52), broadcast(0x7ff));
  const __mmask8 badE =
      _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(topE, broadcast(0x3c9)), broadcast(0x3e));
  unsigned off = static_cast<unsigned>(badX | badE);
  while (off != 0) {
    const int l = __builtin_ctz(off);
    out[l] = std::pow(xs[l], y);
    off &= off - 1;
  }
}

}  // namespace

KINFLOW_AVX512 void powLanesAvx512(const double* x, double* out, double y) {
  if (exponentOnPath(y)) {
    lanes(x, out, y);
  } else {
    for (int l = 0; l < 8; ++l) out[l] = std::pow(x[l], y);
  }
}

KINFLOW_AVX512 void powArrayAvx512(const double* x, double* out, std::size_t n, double y) {
  std::size_t i = 0;
  if (exponentOnPath(y)) {
    for (; i + 8 <= n; i += 8) lanes(x + i, out + i, y);
  }
  for (; i < n; ++i) out[i] = std::pow(x[i], y);
}

}  // namespace mathx
