// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md.
// Four lanes of the C library's FMA build of pow (glibc's dbl-64 e_pow.c
// compiled for FMA and AVX2, as this machine's libm holds it), AVX2 and FMA.
// Each floating-point step below is one instruction of that build, in its
// order and with its fusions, read from its machine code; the integer steps
// find the same table rows. Lanes off the path get std::pow afterwards.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "mathx/pow_kernel_shared.h"
#include "mathx/pow_lanes.h"
#include "mathx/pow_tables.h"

#define KINFLOW_AVX2 __attribute__((target("avx2,fma")))

namespace mathx {
namespace {

KINFLOW_AVX2 inline __m256i broadcast(std::uint64_t bits) {
  return _mm256_set1_epi64x(static_cast<long long>(bits));
}

KINFLOW_AVX2 inline __m256d broadcastPd(std::uint64_t bits) {
  return _mm256_castsi256_pd(broadcast(bits));
}

// Table entries lane by lane: on the CPUs measured, plain loads beat a gather.
inline double entry(const std::uint64_t* table, long long i) {
  double v;
  std::memcpy(&v, table + i, sizeof v);
  return v;
}

KINFLOW_AVX2 inline __m256d pick(const std::uint64_t* table, const long long* index) {
  return _mm256_set_pd(entry(table, index[3]), entry(table, index[2]), entry(table, index[1]),
                       entry(table, index[0]));
}

// One group of lanes; y is on the path.
KINFLOW_AVX2 __attribute__((always_inline)) inline void lanes(const double* xs, double* out,
                                                              double y) {
  const __m256d x = _mm256_loadu_pd(xs);
  const __m256i ix = _mm256_castpd_si256(x);

  // log(x) as hi + lo: x = 2^k z, z near c = 1/invc of row i.
  const __m256i tmp = _mm256_sub_epi64(ix, broadcast(kLogOffset));
  const __m256i row =
      _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(tmp, 45), broadcast(127)), 2);
  // k = tmp >> 52 (arithmetic): the high half of each lane shifted by 20.
  const __m256i high = _mm256_srai_epi32(tmp, 20);
  const __m256i kLanes =
      _mm256_permutevar8x32_epi32(high, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
  const __m256d kd = _mm256_cvtepi32_pd(_mm256_castsi256_si128(kLanes));
  const __m256d z = _mm256_castsi256_pd(
      _mm256_sub_epi64(ix, _mm256_and_si256(tmp, broadcast(0xfff0000000000000))));
  alignas(64) long long rows[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rows), row);
  const __m256d invc = pick(kPowLogTable, rows);
  const __m256d logc = pick(kPowLogTable + 2, rows);
  const __m256d logctail = pick(kPowLogTable + 3, rows);

  const __m256d t1 = _mm256_fmadd_pd(kd, broadcastPd(kLn2Hi), logc);
  const __m256d lo1 = _mm256_fmadd_pd(kd, broadcastPd(kLn2Lo), logctail);
  const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
  const __m256d ar = _mm256_mul_pd(r, broadcastPd(kLogA0));
  const __m256d a12 = _mm256_fmadd_pd(r, broadcastPd(kLogA2), broadcastPd(kLogA1));
  const __m256d a34 = _mm256_fmadd_pd(r, broadcastPd(kLogA4), broadcastPd(kLogA3));
  const __m256d t2 = _mm256_add_pd(r, t1);
  const __m256d ar2 = _mm256_mul_pd(r, ar);
  const __m256d d = _mm256_sub_pd(t1, t2);
  const __m256d ar3 = _mm256_mul_pd(r, ar2);
  const __m256d lo3 = _mm256_fmsub_pd(ar, r, ar2);
  const __m256d lo2 = _mm256_add_pd(d, r);
  const __m256d a56 = _mm256_fmadd_pd(r, broadcastPd(kLogA6), broadcastPd(kLogA5));
  const __m256d hi = _mm256_add_pd(t2, ar2);
  const __m256d e = _mm256_sub_pd(t2, hi);
  const __m256d a36 = _mm256_fmadd_pd(a56, ar2, a34);
  const __m256d lo4 = _mm256_add_pd(e, ar2);
  const __m256d a16 = _mm256_fmadd_pd(ar2, a36, a12);
  __m256d lo = _mm256_add_pd(lo1, lo2);
  lo = _mm256_add_pd(lo, lo3);
  lo = _mm256_add_pd(lo, lo4);
  lo = _mm256_fmadd_pd(ar3, a16, lo);
  const __m256d logHi = _mm256_add_pd(hi, lo);
  const __m256d logLo = _mm256_add_pd(_mm256_sub_pd(hi, logHi), lo);

  // y log(x) as ehi + elo.
  const __m256d vy = _mm256_set1_pd(y);
  const __m256d ehi = _mm256_mul_pd(vy, logHi);
  const __m256d elo = _mm256_fmadd_pd(vy, logLo, _mm256_fmsub_pd(logHi, vy, ehi));

  // exp(ehi + elo) = 2^(k/128) exp(r).
  __m256d kn = _mm256_fmadd_pd(ehi, broadcastPd(kInvLn2N), broadcastPd(kShift));
  const __m256i ki = _mm256_castpd_si256(kn);
  kn = _mm256_sub_pd(kn, broadcastPd(kShift));
  __m256d er = _mm256_fmadd_pd(kn, broadcastPd(kNegLn2HiN), ehi);
  er = _mm256_fmadd_pd(kn, broadcastPd(kNegLn2LoN), er);
  const __m256i expRow = _mm256_slli_epi64(_mm256_and_si256(ki, broadcast(127)), 1);
  const __m256i top = _mm256_slli_epi64(ki, 45);
  alignas(64) long long entries[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(entries), expRow);
  const __m256d tail = pick(kExpTable, entries);
  const __m256i sbits = _mm256_add_epi64(_mm256_castpd_si256(pick(kExpTable + 1, entries)), top);
  er = _mm256_add_pd(elo, er);
  const __m256d c23 = _mm256_fmadd_pd(er, broadcastPd(kExpC3), broadcastPd(kExpC2));
  const __m256d tailR = _mm256_add_pd(er, tail);
  const __m256d r2 = _mm256_mul_pd(er, er);
  const __m256d c45 = _mm256_fmadd_pd(er, broadcastPd(kExpC5), broadcastPd(kExpC4));
  const __m256d sum = _mm256_fmadd_pd(c23, r2, tailR);
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  const __m256d poly = _mm256_fmadd_pd(c45, r4, sum);
  const __m256d scale = _mm256_castsi256_pd(sbits);
  _mm256_storeu_pd(out, _mm256_fmadd_pd(poly, scale, scale));

  // Off the path: x not positive normal finite (top bits 0 or >= 0x7ff), or
  // |y log x| outside [2^-54, 512).
  const __m256i topx = _mm256_srli_epi64(ix, 52);
  const __m256i badX = _mm256_or_si256(_mm256_cmpgt_epi64(topx, broadcast(0x7fe)),
                                       _mm256_cmpeq_epi64(topx, _mm256_setzero_si256()));
  const __m256i topE =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(ehi), 52), broadcast(0x7ff));
  const __m256i badE = _mm256_or_si256(_mm256_cmpgt_epi64(broadcast(0x3c9), topE),
                                       _mm256_cmpgt_epi64(topE, broadcast(0x407)));
  int off = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(badX, badE)));
  while (off != 0) {
    const int l = __builtin_ctz(off);
    out[l] = std::pow(xs[l], y);
    off &= off - 1;
  }
}

}  // namespace

KINFLOW_AVX2 void powLanesAvx2(const double* x, double* out, double y) {
  if (exponentOnPath(y)) {
    lanes(x, out, y);
  } else {
    for (int l = 0; l < 4; ++l) out[l] = std::pow(x[l], y);
  }
}

KINFLOW_AVX2 void powArrayAvx2(const double* x, double* out, std::size_t n, double y) {
  std::size_t i = 0;
  if (exponentOnPath(y)) {
    for (; i + 4 <= n; i += 4) lanes(x + i, out + i, y);
  }
  for (; i < n; ++i) out[i] = std::pow(x[i], y);
}

}  // namespace mathx
