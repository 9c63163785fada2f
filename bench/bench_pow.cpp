// Throughput of x^p, p the scheme's exponent, on one array of discharges:
// std::pow call by call beside the lane kernels of every path this machine
// runs, in one run so that the ratios compare like with like. Per-call cost
// is the reciprocal of items per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mathx/pow_lanes.h"
#include "model/constants.h"

using namespace kinflow;

namespace {

const double kPower = (kPowerM - 1.0) / kPowerM;

// 1024 discharges spread log-uniformly over [1e-6, 1e4] m3/s.
std::vector<double> discharges() {
  std::vector<double> x(1024);
  std::uint64_t state = 7;
  for (double& v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = std::pow(10.0, -6.0 + 10.0 * static_cast<double>(state >> 11) / 9007199254740992.0);
  }
  return x;
}

void BM_pow_scalar(benchmark::State& state) {
  const std::vector<double> x = discharges();
  std::vector<double> out(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = std::pow(x[i], kPower);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(x.size()));
}
BENCHMARK(BM_pow_scalar);

// The whole array through PowLanes on one path.
void BM_pow_lanes(benchmark::State& state) {
  const auto path = static_cast<mathx::PowPath>(state.range(0));
  if (!mathx::cpuRuns(path)) {
    state.SkipWithError("the CPU does not run this path");
    return;
  }
  state.SetLabel(mathx::pathName(path));
  const mathx::PowLanes pow(kPower, path);
  const std::vector<double> x = discharges();
  std::vector<double> out(x.size());
  for (auto _ : state) {
    pow(x.data(), out.data(), x.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(x.size()));
}
BENCHMARK(BM_pow_lanes)
    ->Arg(static_cast<int>(mathx::PowPath::kScalar))
    ->Arg(static_cast<int>(mathx::PowPath::kAvx2))
    ->Arg(static_cast<int>(mathx::PowPath::kAvx512));

// One kernel call on one group of lanes, the unit an interleaved sweep uses.
void BM_pow_kernel_call(benchmark::State& state) {
  const auto path = static_cast<mathx::PowPath>(state.range(0));
  if (!mathx::cpuRuns(path)) {
    state.SkipWithError("the CPU does not run this path");
    return;
  }
  state.SetLabel(mathx::pathName(path));
  const mathx::PowKernel kernel = mathx::kernelOf(path);
  const int lanes = mathx::laneCount(path);
  const std::vector<double> x = discharges();
  double out[8];
  std::size_t at = 0;
  for (auto _ : state) {
    kernel(&x[at], out, kPower);
    benchmark::DoNotOptimize(out);
    at = (at + 8) % x.size();
  }
  state.SetItemsProcessed(state.iterations() * lanes);
}
BENCHMARK(BM_pow_kernel_call)
    ->Arg(static_cast<int>(mathx::PowPath::kAvx2))
    ->Arg(static_cast<int>(mathx::PowPath::kAvx512));

}  // namespace

BENCHMARK_MAIN();
