// Cost of one node update of the kinematic-wave step on one prepared reach,
// beside the same step written literally and the two costs of std::pow that
// bound it: throughput (independent calls) and latency (each call fed by the
// previous one). A single reach is a chain of node updates, so its floor is
// the latency of pow; K reaches stepped side by side overlap their pow calls
// and approach its throughput.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../tests/literal_kinematic_wave.h"
#include "reference/Cell.h"
#include "cell/group_step.h"
#include "cell/kinematic_wave_lanes.h"
#include "cell/nonlinear_group.h"
#include "cell/nonlinear_wave.h"
#include "forcing/ROF.h"
#include "model/constants.h"

using namespace kinflow;

namespace {

constexpr int kSpaceSteps = 4;
constexpr int kTimeStep = 60;
constexpr int kSubSteps = 3600 / kTimeStep;
constexpr int kTopoScale = 10;

// A channel reach of some 500 cells' drainage under a slowly varying storm.
struct PreparedReach {
  ROF forcing{};
  Cell cell{};

  explicit PreparedReach(int flowAcc = 500, float drop = 4.0f) {
    forcing.initialize();
    for (int d = 0; d < kForcingDays; ++d)
      for (int h = 0; h < 24; ++h)
        forcing.value[d][h] = static_cast<float>(2.0 + 1.5 * std::sin((d * 24 + h) / 9.0));
    Cell down{};
    down.setElevation(50, 51, 100, 100, 35.0f, 138.0f, kTopoScale, 100.0f - drop);
    cell.setElevation(50, 50, 100, 100, 35.0f, 138.0f, kTopoScale, 100.0f);
    cell.setNULL();
    cell.flowDir = 3;
    cell.flowAcc = flowAcc;
    cell.riverNum = 1;
    cell.downstream = &down;
    cell.Set_parameter(0.4, 0.03, 100, kSpaceSteps, kTimeStep, 0.6, kSubSteps, kTopoScale);
    cell.initialize(2.0, kTopoScale);
    cell.downstream = nullptr;
    cell.forcing = &forcing;
  }
};

template <typename Step>
void runHours(benchmark::State& state, Step step) {
  PreparedReach reach;
  int hour = 0;
  for (auto _ : state) {
    const int day = 1 + (hour / 24) % 28;
    const int h = 1 + hour % 24;
    reach.cell.getLateralRunoff(day, h, kTopoScale);
    step(reach.cell, day, h);
    ++hour;
  }
  benchmark::DoNotOptimize(reach.cell.hourlyFlow[0][0]);
  state.SetItemsProcessed(state.iterations() * kSubSteps * kSpaceSteps);  // node updates
}

void BM_NodeUpdate_Calculate(benchmark::State& state) {
  runHours(state, [](Cell& cell, int day, int hour) { cell.Calculate(day, hour, kSubSteps); });
}
BENCHMARK(BM_NodeUpdate_Calculate);

void BM_NodeUpdate_literal(benchmark::State& state) {
  runHours(state,
           [](Cell& cell, int day, int hour) { literalCalculate(cell, day, hour, kSubSteps); });
}
BENCHMARK(BM_NodeUpdate_literal);

// K reaches of different drainage and slope stepped side by side, each with
// the bits of stepping it alone; with the run's vector pow, or with std::pow
// lane by lane (what KINFLOW_SCALAR_POW=1 gives).
template <int K, bool kVectorPow>
void BM_NodeUpdate_interleaved(benchmark::State& state) {
  std::vector<std::unique_ptr<PreparedReach>> reaches;
  for (int i = 0; i < K; ++i) {
    reaches.push_back(std::make_unique<PreparedReach>(300 + 97 * i, 2.0f + 0.7f * i));
  }
  SchemeConstants scheme = schemeConstants(kSpaceSteps, kSubSteps, kTimeStep, 0.6);
  if (!kVectorPow) scheme.pow = LanePow{};
  state.SetLabel(scheme.pow.width > 1 ? "vector pow, " + std::to_string(scheme.pow.width) + " lanes"
                                      : "std::pow");
  LaneReaches<K> lanes;
  std::vector<double> tile((kSpaceSteps + 1) * K);
  for (int i = 0; i < K; ++i) {
    const Cell& cell = reaches[i]->cell;
    lanes.dx[i] = cell.dx;
    lanes.dtOverDx[i] = cell.dtOverDx;
    lanes.alphaRoot[i] = cell.alphaRoot;
    for (int j = 0; j <= kSpaceSteps; ++j) tile[j * K + i] = cell.qCurrent[j];
  }
  double inflow[K], lateral[K];
  float outflow[K];
  int hour = 0;
  for (auto _ : state) {
    const int day = 1 + (hour / 24) % 28;
    const int h = hour % 24;
    for (int i = 0; i < K; ++i) {
      const Cell& cell = reaches[i]->cell;
      lateral[i] = lateralInflow(reaches[i]->forcing.value[day][h], kTopoScale, cell.cellWidth,
                                 cell.reachLength);
      inflow[i] = 0.0;
    }
    advanceReachesHour<K>(tile.data(), inflow, lateral, lanes, scheme, outflow);
    ++hour;
  }
  benchmark::DoNotOptimize(outflow[0]);
  state.SetItemsProcessed(state.iterations() * K * kSubSteps * kSpaceSteps);  // node updates
}
BENCHMARK_TEMPLATE(BM_NodeUpdate_interleaved, 2, false);
BENCHMARK_TEMPLATE(BM_NodeUpdate_interleaved, 4, false);
BENCHMARK_TEMPLATE(BM_NodeUpdate_interleaved, 8, false);
BENCHMARK_TEMPLATE(BM_NodeUpdate_interleaved, 4, true);
BENCHMARK_TEMPLATE(BM_NodeUpdate_interleaved, 8, true);

// Sixteen reaches of different drainage and slope: a full group of the
// sweep, two vectors of 8 side by side.
struct SixteenReaches {
  std::vector<std::unique_ptr<PreparedReach>> reaches;
  GroupReaches group;

  SixteenReaches() {
    for (int i = 0; i < kGroupLanes; ++i) {
      reaches.push_back(std::make_unique<PreparedReach>(300 + 97 * i, 2.0f + 0.7f * i));
      const Cell& cell = reaches[i]->cell;
      group.dx[i] = cell.dx;
      group.dtOverDx[i] = cell.dtOverDx;
      group.alphaRoot[i] = cell.alphaRoot;
    }
  }
  const Cell& cell(int i) const { return reaches[i]->cell; }

  // A day's lateral inflows, hour by hour, and no inflow from upstream, as
  // the sweep prepares them for a group.
  void dayInputs(int day, double* inflow, double* lateral) const {
    constexpr int L = kGroupLanes;
    for (int h = 0; h < 24; ++h) {
      for (int i = 0; i < L; ++i) {
        lateral[h * L + i] = lateralInflow(reaches[i]->forcing.value[day][h], kTopoScale,
                                           cell(i).cellWidth, cell(i).reachLength);
        inflow[h * L + i] = 0.0;
      }
    }
  }
};

// The sixteen reaches through whole days in the run's group kernel: every operation of the node
// update in vector lanes (AVX-512 or AVX2, as chosen at start-up). With the scalar path (the CPU
// has neither, or KINFLOW_SCALAR_POW=1) the same days go through the interleaved step with std::pow
// lane by lane, as the sweep would run them.
void BM_NodeUpdate_group(benchmark::State& state) {
  constexpr int L = kGroupLanes;
  const SixteenReaches sixteen;
  const SchemeConstants scheme = schemeConstants(kSpaceSteps, kSubSteps, kTimeStep, 0.6);
  const GroupDayKernel kernel = groupDayKernel(scheme.pow);
  state.SetLabel(kernel == advanceGroupDayAvx512 ? "AVX-512, 2 x 8 lanes"
                 : kernel == advanceGroupDayAvx2 ? "AVX2, 4 x 4 lanes"
                                                 : "scalar path: interleaved, std::pow");
  LaneReaches<L> lanes;
  std::vector<double> tile((kSpaceSteps + 1) * L);
  for (int i = 0; i < L; ++i) {
    const Cell& cell = sixteen.cell(i);
    lanes.dx[i] = cell.dx;
    lanes.dtOverDx[i] = cell.dtOverDx;
    lanes.alphaRoot[i] = cell.alphaRoot;
    for (int j = 0; j <= kSpaceSteps; ++j) tile[j * L + i] = cell.qCurrent[j];
  }
  double inflow[24 * L], lateral[24 * L];
  float outflow[24 * L];
  std::vector<double> work(groupDayWork(kSpaceSteps));
  int day = 1;
  for (auto _ : state) {
    sixteen.dayInputs(day, inflow, lateral);
    if (kernel != nullptr) {
      kernel(2, tile.data(), inflow, lateral, sixteen.group, scheme, outflow, work.data());
    } else {
      for (int h = 0; h < 24; ++h) {
        advanceReachesHour<L>(tile.data(), inflow + h * L, lateral + h * L, lanes, scheme,
                              outflow + h * L);
      }
    }
    day = day % 28 + 1;
  }
  benchmark::DoNotOptimize(outflow[0]);
  state.SetItemsProcessed(state.iterations() * 24 * L * kSubSteps * kSpaceSteps);  // node updates
}
BENCHMARK(BM_NodeUpdate_group);

// The same sixteen reaches and days with the nonlinear scheme, as the sweep
// runs them: the roots formed from the profiles at each day's start, then the
// run's nonlinear group kernel, or with the scalar path the interleaved
// solves with std::pow, 8 reaches at a time. Its ratio to BM_NodeUpdate_group
// is the nonlinear scheme's cost per node update against the linear one's.
void BM_NodeUpdate_nonlinearGroup(benchmark::State& state) {
  constexpr int L = kGroupLanes;
  constexpr int N = kSpaceSteps;
  const SixteenReaches sixteen;
  const SchemeConstants scheme = schemeConstants(N, kSubSteps, kTimeStep, 0.6);
  const NonlinearDayKernel kernel = nonlinearDayKernel(scheme.slopePow);
  state.SetLabel(kernel == advanceNonlinearDayAvx512 ? "AVX-512, 2 x 8 lanes"
                 : kernel == advanceNonlinearDayAvx2 ? "AVX2, 4 x 4 lanes"
                                                     : "scalar path: interleaved by 8, std::pow");
  std::vector<ReachStep> steps(L);
  std::vector<double> tile((N + 1) * L), roots((N + 1) * L), profiles((N + 1) * L);
  for (int i = 0; i < L; ++i) {
    const Cell& cell = sixteen.cell(i);
    steps[i] = {cell.dx, cell.dtOverDx, cell.alphaRoot};
    for (int j = 0; j <= N; ++j) tile[j * L + i] = profiles[i * (N + 1) + j] = cell.qCurrent[j];
  }
  double inflow[24 * L], lateral[24 * L], dry[L];
  float outflow[24 * L];
  std::vector<double> work(nonlinearDayWork());
  const double exponent = 1.0 / scheme.m;
  int day = 1;
  for (auto _ : state) {
    sixteen.dayInputs(day, inflow, lateral);
    for (int i = 0; i < L; ++i) dry[i] = 0.0;
    if (kernel != nullptr) {
      for (int j = 1; j <= N; ++j) {
        for (int i = 0; i < L; ++i) roots[j * L + i] = std::pow(tile[j * L + i], exponent);
      }
      kernel(2, tile.data(), roots.data(), inflow, lateral, sixteen.group, scheme, outflow, dry,
             work.data());
    } else {
      for (int first = 0; first < L; first += kNonlinearLanes) {
        constexpr int K = kNonlinearLanes;
        double* q[K];
        const ReachStep* step[K];
        for (int i = 0; i < K; ++i) {
          q[i] = profiles.data() + (first + i) * (N + 1);
          step[i] = &steps[first + i];
          for (int j = 1; j <= N; ++j) roots[j * K + i] = std::pow(q[i][j], exponent);
        }
        for (int h = 0; h < 24; ++h) {
          advanceReachesHourNonlinear(q, roots.data(), K, inflow + h * L + first,
                                      lateral + h * L + first, step, scheme, dry + first,
                                      outflow + h * L + first);
        }
      }
    }
    day = day % 28 + 1;
  }
  benchmark::DoNotOptimize(outflow[0]);
  state.SetItemsProcessed(state.iterations() * 24 * L * kSubSteps * N);  // node updates
}
BENCHMARK(BM_NodeUpdate_nonlinearGroup);

constexpr double kPower = (kPowerM - 1.0) / kPowerM;

void BM_pow_throughput(benchmark::State& state) {
  std::vector<double> arguments(1024);
  for (std::size_t i = 0; i < arguments.size(); ++i) arguments[i] = 0.5 + 37.0 * i / 1024.0;
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : arguments) sum += std::pow(x, kPower);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(arguments.size()));
}
BENCHMARK(BM_pow_throughput);

void BM_pow_latency(benchmark::State& state) {
  double x = 12.5;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) x = std::pow(x, kPower) * 4.0;  // stays near 10
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_pow_latency);

// One team fork and join, the synchronisation the day sweep pays once per
// day; a sweep forking a team per level would pay it once per level and day.
void BM_fork_join(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    { benchmark::DoNotOptimize(omp_get_thread_num()); }
  }
}
BENCHMARK(BM_fork_join)->Arg(1)->Arg(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
