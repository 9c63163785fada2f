// x^y for one exponent y fixed at set-up, several arguments at a time, with
// the bits of std::pow as this machine's C library computes it.
//
// With AVX2 and FMA the C library runs its FMA build of pow; the lane kernels
// repeat that build operation by operation (same tables, same order, the same
// fused multiply-adds), 4 lanes with AVX2 and 8 with AVX-512. Arguments off
// the common path (zero, negative, subnormal, infinite, NaN, x within about
// 1e-16 of 1, results near underflow or overflow) are handed to std::pow lane
// by lane. A path is used only when the CPU has its instructions and the path
// reproduces std::pow on a fixed set of arguments at set-up; KINFLOW_SCALAR_POW=1
// in the environment forces the scalar path.
#pragma once

#include <cstddef>
#include <vector>

namespace kinflow {

namespace mathx {

// out[i] = x[i]^y for the kernel's lane count of consecutive arguments.
using PowKernel = void (*)(const double* x, double* out, double y);

enum class PowPath { kScalar, kAvx2, kAvx512 };

// The kernels. powLanesAvx2 runs only where the CPU has AVX2 and FMA,
// powLanesAvx512 only where it has AVX-512F.
void powLanesScalar(const double* x, double* out, double y);  // 1 lane
void powLanesAvx2(const double* x, double* out, double y);    // 4 lanes
void powLanesAvx512(const double* x, double* out, double y);  // 8 lanes

// The same over an array of any length: whole groups in the kernel, the
// remainder through std::pow.
using PowArray = void (*)(const double* x, double* out, std::size_t n, double y);
void powArrayScalar(const double* x, double* out, std::size_t n, double y);
void powArrayAvx2(const double* x, double* out, std::size_t n, double y);
void powArrayAvx512(const double* x, double* out, std::size_t n, double y);

int laneCount(PowPath path);
PowKernel kernelOf(PowPath path);
PowArray arrayOf(PowPath path);
const char* pathName(PowPath path);

// True when the CPU has the path's instructions and the C library runs the
// variant of pow that the kernels follow (its FMA build).
bool cpuRuns(PowPath path);

// True when the path's kernel returns the bits of std::pow(x, y) on the
// guard's arguments: table boundaries, neighbours of 1, powers of two, tiny
// and huge values, the special ones, and pseudo-random ones over [1e-12, 1e6].
bool kernelMatchesLibrary(PowPath path, double y);

// The guard's arguments, in a fixed order.
std::vector<double> powGuardArguments();

// KINFLOW_SCALAR_POW set to anything but "" or "0".
bool scalarPowForced();

// The path a run uses for exponent y: the widest one the CPU runs and the
// guard accepts, unless the scalar path is forced. The guard runs once per
// exponent and process.
PowPath choosePowPath(double y);

// x^y for a fixed y over arrays of any length. Calls are const and
// thread-safe: one object can serve every thread.
class PowLanes {
 public:
  explicit PowLanes(double y) : PowLanes(y, choosePowPath(y)) {}
  PowLanes(double y, PowPath path);  // exactly this path; for tests and benchmarks

  // out[i] = std::pow(x[i], y) for i < n; whole groups of lanes() run in the
  // kernel, the remainder lane by lane.
  void operator()(const double* x, double* out, std::size_t n) const { array_(x, out, n, y_); }

  double exponent() const { return y_; }
  PowPath path() const { return path_; }
  int lanes() const { return lanes_; }
  PowKernel kernel() const { return kernel_; }

 private:
  double y_;
  PowPath path_;
  int lanes_;
  PowKernel kernel_;
  PowArray array_;
};

}  // namespace mathx

}  // namespace kinflow
