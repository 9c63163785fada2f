// Bit-identity of the lane paths with std::pow: on a large spread of
// discharges, on a dense run of doubles around 1, and on every power the
// kinematic-wave step takes over a generated month; and the guard's refusal
// of a C library that runs another variant of pow.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../cell_grid_setup.h"
#include "../test_support.h"
#include "reference/Cell.h"
#include "forcing/ROF.h"
#include "mathx/pow_lanes.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "case/topography.h"
#include "model/calendar.h"

using namespace kinflow;

namespace {

using namespace testing_support;
using mathx::PowPath;

const double kP = (1.666667 - 1.0) / 1.666667;

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double fromBits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

bool sameResult(double a, double b) {
  return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

std::vector<PowPath> lanePathsTheCpuRuns() {
  std::vector<PowPath> paths;
  for (PowPath path : {PowPath::kAvx2, PowPath::kAvx512}) {
    if (mathx::cpuRuns(path)) paths.push_back(path);
  }
  return paths;
}

// Argument `index` of the spread: the first nine tenths are pseudo-random
// bit patterns between those of 1e-12 and 1e6 (log-uniform), the rest
// consecutive doubles centred on 1.
double spreadArgument(std::uint64_t index, std::uint64_t count) {
  const std::uint64_t random = count / 10 * 9;
  if (index < random) {
    std::uint64_t z = (index + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    const std::uint64_t low = bits(1e-12);
    return fromBits(low + z % (bits(1e6) - low));
  }
  return fromBits(bits(1.0) - (count - random) / 2 + (index - random));
}

struct Mismatches {
  std::uint64_t count = 0;
  double firstArgument = 0.0;
};

Mismatches compareSpread(const mathx::PowLanes& pow, std::uint64_t count) {
  constexpr std::uint64_t kBlock = 4096;
  std::uint64_t mismatches = 0;
  double first = 0.0;
  const auto blocks = static_cast<long long>((count + kBlock - 1) / kBlock);
#pragma omp parallel reduction(+ : mismatches)
  {
    std::vector<double> x(kBlock), out(kBlock);
#pragma omp for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
      const std::uint64_t begin = static_cast<std::uint64_t>(b) * kBlock;
      const std::uint64_t n = std::min(kBlock, count - begin);
      for (std::uint64_t i = 0; i < n; ++i) x[i] = spreadArgument(begin + i, count);
      pow(x.data(), out.data(), n);
      for (std::uint64_t i = 0; i < n; ++i) {
        if (!sameResult(out[i], std::pow(x[i], kP))) {
#pragma omp critical
          if (mismatches == 0) first = x[i];
          ++mismatches;
        }
      }
    }
  }
  return {mismatches, first};
}

TEST(PowIdentity, SpreadOfDischargesAndDoublesAroundOne) {
  const std::vector<PowPath> paths = lanePathsTheCpuRuns();
  if (paths.empty()) GTEST_SKIP() << "the CPU runs no lane path";
  // The widest path gets the full count, narrower ones a hundredth.
  for (PowPath path : paths) {
    const std::uint64_t count =
        path == paths.back() ? KINFLOW_POW_IDENTITY_COUNT : KINFLOW_POW_IDENTITY_COUNT / 100;
    const Mismatches m = compareSpread(mathx::PowLanes(kP, path), count);
    EXPECT_EQ(m.count, 0u) << mathx::pathName(path) << " of " << count << " arguments, first "
                           << std::hexfloat << m.firstArgument;
  }
}

// The kinematic-wave hour of Calculate, with every argument of pow recorded;
// its outflow must match Calculate's for the recording to count.
float recordHour(const Cell& cell, int day, int hour, int subSteps, std::vector<double>& args) {
  const int N = cell.spaceSteps;
  std::vector<double> current(cell.qCurrent.get(), cell.qCurrent.get() + N + 1);
  std::vector<double> next(N + 1);
  double inflow = 0.0;
  for (int k = 0; k < cell.upstreamCount; ++k) {
    inflow += static_cast<double>(cell.upstream[k]->hourlyFlow[day - 1][hour - 1]);
  }
  const double q = cell.mQln, dt = cell.timeStep, theta = cell.weight, m = cell.powerM,
               p = cell.celerityPower, dx = cell.dx;
  auto pw = [&](double x) {
    args.push_back(x);
    return std::pow(x, p);
  };
  const double inflowPower = pw(inflow);
  float outletSum = 0.0f;
  for (int s = 0; s < subSteps; ++s) {
    next[0] = inflow;
    double q1 = current[0];
    double q1Power = q1 == inflow ? inflowPower : pw(q1);
    double q3 = inflow;
    for (int j = 1; j <= N; ++j) {
      const double q2 = current[j];
      const double q2Power = pw(q2);
      const double estimate = q * dx + 0.5 * (q1 + q3);
      const double ePower = q2 < estimate ? pw(estimate) : q2Power;
      const double celerity = (((q1Power + ePower) * m) * cell.alphaRoot) * 0.5;
      const double numerator = ((cell.dtOverDx * q3 + q * dt) * theta -
                                (((q2 - q1) / dx - q) * dt) * cell.oneMinusWeight) *
                                   celerity +
                               q2;
      const double denominator = ((celerity * dt) * theta) / dx + 1.0;
      double value = numerator / denominator;
      if (value < 0.0) value = 0.0;
      next[j] = value;
      q1 = q2;
      q1Power = q2Power;
      q3 = value;
    }
    outletSum += static_cast<float>(next[N]);
    current = next;
  }
  return outletSum / static_cast<float>(subSteps);
}

class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(PowIdentity, EveryPowerOfAGeneratedMonth) {
  TempDir dir;
  const std::string generate = std::string("'") + KINFLOW_GENCASE_EXE + "' --classic --out '" +
                               dir.path().string() + "' " + KINFLOW_POW_MONTH_CASE + " >/dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0) << generate;

  const InDirectory here(dir.path());
  const RunParameters params = readRunParameters();
  ASSERT_EQ(readRiverList().empty(), false);
  CellGrid cells;
  ForcingGrid forcing;
  testing_support::loadCellGrid(params, cells, forcing);
  for (auto& row : forcing)
    for (ROF& f : row) f.initialize();
  read2DValueGrads(forcing, params.startYear, params.startMonth, params.inRow, params.inCol);

  // Upstream cells have the smaller flowAcc: ascending flowAcc is a sound order.
  std::vector<Cell*> order;
  for (auto& row : cells)
    for (Cell& cell : row)
      if (cell.isRouted() && cell.flowAcc > 0) {
        cell.setROFCell(forcing, params.inRow, params.inCol);
        order.push_back(&cell);
      }
  std::stable_sort(order.begin(), order.end(),
                   [](const Cell* a, const Cell* b) { return a->flowAcc < b->flowAcc; });
  ASSERT_GT(order.size(), 50u);

  const std::vector<PowPath> paths = lanePathsTheCpuRuns();
  std::vector<mathx::PowLanes> pows;
  for (PowPath path : paths) pows.emplace_back(order.front()->celerityPower, path);
  std::vector<double> args, out;
  std::uint64_t total = 0, zeros = 0, mismatches = 0, unfaithful = 0;
  const int days = dayMonth[params.startMonth - 1];
  for (Cell* cell : order) {
    for (int day = 1; day <= days; ++day) {
      for (int hour = 1; hour <= 24; ++hour) {
        cell->getLateralRunoff(day, hour, params.topoScale);
        args.clear();
        const float recorded = recordHour(*cell, day, hour, params.subSteps, args);
        cell->Calculate(day, hour, params.subSteps);
        unfaithful +=
            std::memcmp(&recorded, &cell->hourlyFlow[day - 1][hour - 1], sizeof recorded) != 0;
        out.resize(args.size());
        for (const mathx::PowLanes& pow : pows) {
          pow(args.data(), out.data(), args.size());
          for (std::size_t i = 0; i < args.size(); ++i)
            mismatches += !sameResult(out[i], std::pow(args[i], pow.exponent()));
        }
        total += args.size();
        zeros += static_cast<std::uint64_t>(std::count(args.begin(), args.end(), 0.0));
      }
    }
  }
  EXPECT_EQ(unfaithful, 0u);
  EXPECT_EQ(mismatches, 0u) << "of " << total << " arguments";
  EXPECT_GT(total, 1000000u);
  std::printf("%llu pow arguments (%llu of them zero) in %zu reaches\n",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(zeros),
              order.size());
}

// glibc told to ignore AVX2 and FMA runs its other build of pow, whose bits
// differ now and then; the guard must notice and keep the scalar path.
TEST(PowGuard, LibraryRunningAnotherVariantKeepsTheScalarPath) {
  if (lanePathsTheCpuRuns().empty()) GTEST_SKIP() << "the CPU runs no lane path";
  TempDir dir;
  const RunResult usual = runIn(dir.path(), KINFLOW_POW_PROBE_EXE);
  ASSERT_EQ(usual.status, 0);
  EXPECT_NE(usual.out, "scalar\n");
  const RunResult other =
      runIn(dir.path(), KINFLOW_POW_PROBE_EXE, "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA");
  ASSERT_EQ(other.status, 0);
  EXPECT_EQ(other.out, "scalar\n");
  const RunResult forced = runIn(dir.path(), KINFLOW_POW_PROBE_EXE, "KINFLOW_SCALAR_POW=1");
  EXPECT_EQ(forced.out, "scalar\n");
}

}  // namespace
