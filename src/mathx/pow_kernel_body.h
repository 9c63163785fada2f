// Algorithm and tables from Arm's optimized-routines as shipped in the GNU C Library (MIT OR
// Apache-2.0 WITH LLVM-exception): see THIRD_PARTY.md. The lane kernel of the C library's FMA build
// of pow (glibc's dbl-64 e_pow.c compiled for FMA, as this machine's libm holds it), written once
// over the operations of one instruction set. Each floating-point step below
// is one instruction of that build, in its order and with its fusions, read
// from its machine code; the integer steps find the same table rows. Lanes
// off the path get std::pow afterwards.
//
// Included, inside an unnamed namespace, by a file that has included
// <cmath>, mathx/pow_kernel_shared.h and mathx/pow_tables.h and defined
// KINFLOW_POW_TARGET, kLanes, the types Doubles (kLanes doubles) and Bits
// (their bits), and:
//   broadcast(bits), broadcastPd(bits), splat(double), loadDoubles,
//   storeDoubles, asBits, asDoubles, addBits, subBits, andBits,
//   shiftRight<n>, shiftLeft<n> (per 64-bit lane), add, sub, mul,
//   fmadd (a b + c), fmsub (a b - c), storeRows, pick (table rows lane by
//   lane), exponentOf (the arithmetic k = tmp >> 52 as doubles, converted
//   from 32 bits as the library does) and offPath (the lanes whose x is not
//   positive, normal and finite or whose |y log x| is outside [2^-54, 512),
//   as bits).

// One group of lanes; y is on the path.
KINFLOW_POW_TARGET __attribute__((always_inline)) inline void lanes(const double* xs, double* out,
                                                                    double y) {
  const Doubles x = loadDoubles(xs);
  const Bits ix = asBits(x);

  // log(x) as hi + lo: x = 2^k z, z near c = 1/invc of row i.
  const Bits tmp = subBits(ix, broadcast(kLogOffset));
  const Bits row = shiftLeft<2>(andBits(shiftRight<45>(tmp), broadcast(127)));
  const Doubles kd = exponentOf(tmp);
  const Doubles z = asDoubles(subBits(ix, andBits(tmp, broadcast(0xfff0000000000000))));
  alignas(64) long long rows[kLanes];
  storeRows(rows, row);
  const Doubles invc = pick(kPowLogTable, rows);
  const Doubles logc = pick(kPowLogTable + 2, rows);
  const Doubles logctail = pick(kPowLogTable + 3, rows);

  const Doubles t1 = fmadd(kd, broadcastPd(kLn2Hi), logc);
  const Doubles lo1 = fmadd(kd, broadcastPd(kLn2Lo), logctail);
  const Doubles r = fmadd(z, invc, splat(-1.0));
  const Doubles ar = mul(r, broadcastPd(kLogA0));
  const Doubles a12 = fmadd(r, broadcastPd(kLogA2), broadcastPd(kLogA1));
  const Doubles a34 = fmadd(r, broadcastPd(kLogA4), broadcastPd(kLogA3));
  const Doubles t2 = add(r, t1);
  const Doubles ar2 = mul(r, ar);
  const Doubles d = sub(t1, t2);
  const Doubles ar3 = mul(r, ar2);
  const Doubles lo3 = fmsub(ar, r, ar2);
  const Doubles lo2 = add(d, r);
  const Doubles a56 = fmadd(r, broadcastPd(kLogA6), broadcastPd(kLogA5));
  const Doubles hi = add(t2, ar2);
  const Doubles e = sub(t2, hi);
  const Doubles a36 = fmadd(a56, ar2, a34);
  const Doubles lo4 = add(e, ar2);
  const Doubles a16 = fmadd(ar2, a36, a12);
  Doubles lo = add(lo1, lo2);
  lo = add(lo, lo3);
  lo = add(lo, lo4);
  lo = fmadd(ar3, a16, lo);
  const Doubles logHi = add(hi, lo);
  const Doubles logLo = add(sub(hi, logHi), lo);

  // y log(x) as ehi + elo.
  const Doubles vy = splat(y);
  const Doubles ehi = mul(vy, logHi);
  const Doubles elo = fmadd(vy, logLo, fmsub(logHi, vy, ehi));

  // exp(ehi + elo) = 2^(k/128) exp(r).
  Doubles kn = fmadd(ehi, broadcastPd(kInvLn2N), broadcastPd(kShift));
  const Bits ki = asBits(kn);
  kn = sub(kn, broadcastPd(kShift));
  Doubles er = fmadd(kn, broadcastPd(kNegLn2HiN), ehi);
  er = fmadd(kn, broadcastPd(kNegLn2LoN), er);
  const Bits expRow = shiftLeft<1>(andBits(ki, broadcast(127)));
  const Bits top = shiftLeft<45>(ki);
  alignas(64) long long entries[kLanes];
  storeRows(entries, expRow);
  const Doubles tail = pick(kExpTable, entries);
  const Bits sbits = addBits(asBits(pick(kExpTable + 1, entries)), top);
  er = add(elo, er);
  const Doubles c23 = fmadd(er, broadcastPd(kExpC3), broadcastPd(kExpC2));
  const Doubles tailR = add(er, tail);
  const Doubles r2 = mul(er, er);
  const Doubles c45 = fmadd(er, broadcastPd(kExpC5), broadcastPd(kExpC4));
  const Doubles sum = fmadd(c23, r2, tailR);
  const Doubles r4 = mul(r2, r2);
  const Doubles poly = fmadd(c45, r4, sum);
  const Doubles scale = asDoubles(sbits);
  storeDoubles(out, fmadd(poly, scale, scale));

  unsigned off = offPath(ix, ehi);
  while (off != 0) {
    const int l = __builtin_ctz(off);
    out[l] = std::pow(xs[l], y);
    off &= off - 1;
  }
}
