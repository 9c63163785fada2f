// The choice of pow path, made once: CPU features, the guard against
// std::pow, and the environment's veto.
#include "mathx/pow_lanes.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "mathx/pow_kernel_shared.h"
#include "mathx/pow_tables.h"

namespace kinflow {

namespace mathx {

namespace {

double fromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint64_t splitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::vector<double> powGuardArguments() {
  std::vector<double> args;
  // Both sides of every log-table boundary, over a range of binary exponents.
  for (int e : {-40, -27, -1, 0, 1, 10, 19}) {
    for (std::uint64_t i = 0; i < 128; ++i) {
      const std::uint64_t edge = kLogOffset + (i << 45) + (static_cast<std::uint64_t>(e) << 52);
      for (std::uint64_t d : {-1ULL, 0ULL, 1ULL}) args.push_back(fromBits(edge + d));
    }
  }
  // Neighbours of 1, where log x is tiny and |y log x| may fall under 2^-54.
  for (std::uint64_t n = 0; n <= 64; ++n) {
    args.push_back(fromBits(bitsOf(1.0) + n));
    args.push_back(fromBits(bitsOf(1.0) - n));
  }
  for (int k = 1; k <= 52; ++k) {
    args.push_back(1.0 + std::ldexp(1.0, -k));
    args.push_back(1.0 - std::ldexp(1.0, -k - 1));
  }
  // Powers of two, exact results of the table's first rows.
  for (int e = -60; e <= 60; ++e) {
    const double v = std::ldexp(1.0, e);
    args.insert(args.end(), {std::nextafter(v, 0.0), v, std::nextafter(v, 2 * v)});
  }
  // Ends of the range and the special values the kernels hand to std::pow.
  args.insert(args.end(), {1e-12, 1e-6, 0.001, 1e6, 1e-300, 1e300, DBL_MIN, DBL_MAX, DBL_TRUE_MIN,
                           0.0, -0.0, -1.0, -2.5, HUGE_VAL, -HUGE_VAL, std::nan("")});
  // Pseudo-random bit patterns between those of 1e-12 and 1e6: log-uniform.
  std::uint64_t state = 15;
  const std::uint64_t low = bitsOf(1e-12);
  const std::uint64_t span = bitsOf(1e6) - low;
  for (int n = 0; n < 16384; ++n) args.push_back(fromBits(low + splitMix(state) % span));
  return args;
}

void powLanesScalar(const double* x, double* out, double y) { out[0] = std::pow(x[0], y); }

void powArrayScalar(const double* x, double* out, std::size_t n, double y) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::pow(x[i], y);
}

namespace {

// Each path's lanes, kernels and name, in one row.
struct PathRow {
  int lanes;
  PowKernel kernel;
  PowArray array;
  const char* name;
};

const PathRow& rowOf(PowPath path) {
  static const PathRow kScalarRow{1, powLanesScalar, powArrayScalar, "scalar"};
  static const PathRow kAvx2Row{4, powLanesAvx2, powArrayAvx2, "avx2"};
  static const PathRow kAvx512Row{8, powLanesAvx512, powArrayAvx512, "avx512"};
  if (path == PowPath::kAvx512) return kAvx512Row;
  if (path == PowPath::kAvx2) return kAvx2Row;
  return kScalarRow;
}

}  // namespace

int laneCount(PowPath path) { return rowOf(path).lanes; }
PowKernel kernelOf(PowPath path) { return rowOf(path).kernel; }
PowArray arrayOf(PowPath path) { return rowOf(path).array; }
const char* pathName(PowPath path) { return rowOf(path).name; }

bool cpuRuns(PowPath path) {
  __builtin_cpu_init();
  // The C library runs its FMA build of pow exactly when AVX2 and FMA are usable.
  const bool fmaBuild = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  switch (path) {
    case PowPath::kAvx512:
      return fmaBuild && __builtin_cpu_supports("avx512f");
    case PowPath::kAvx2:
      return fmaBuild;
    default:
      return true;
  }
}

bool kernelMatchesLibrary(PowPath path, double y) {
  if (!cpuRuns(path)) return false;
  const int lanes = laneCount(path);
  const PowKernel kernel = kernelOf(path);
  std::vector<double> args = powGuardArguments();
  args.resize((args.size() + lanes - 1) / lanes * lanes, 2.0);
  std::vector<double> out(args.size());
  for (std::size_t i = 0; i < args.size(); i += lanes) kernel(&args[i], &out[i], y);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const double expected = std::pow(args[i], y);
    if (bitsOf(out[i]) != bitsOf(expected) && !(std::isnan(out[i]) && std::isnan(expected))) {
      return false;
    }
  }
  return true;
}

bool scalarPowForced() {
  const char* value = std::getenv("KINFLOW_SCALAR_POW");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

PowPath choosePowPath(double y) {
  if (scalarPowForced()) return PowPath::kScalar;
  // The guard's verdict for an exponent cannot change within a process: run
  // it once per exponent.
  static std::mutex mutex;
  static std::vector<std::pair<std::uint64_t, PowPath>> verdicts;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [exponent, path] : verdicts) {
    if (exponent == bitsOf(y)) return path;
  }
  PowPath chosen = PowPath::kScalar;
  for (PowPath path : {PowPath::kAvx512, PowPath::kAvx2}) {
    if (kernelMatchesLibrary(path, y)) {
      chosen = path;
      break;
    }
  }
  verdicts.emplace_back(bitsOf(y), chosen);
  return chosen;
}

PowLanes::PowLanes(double y, PowPath path)
    : y_(y), path_(path), lanes_(laneCount(path)), kernel_(kernelOf(path)), array_(arrayOf(path)) {}

}  // namespace mathx

}  // namespace kinflow
