// The nonlinear implicit scheme: each segment's solve, the water a reach
// keeps and passes on (a pulse on a dry reach, a steady state by hand, any
// step's balance with and without withdrawals that empty a segment), and the
// interleaved path and the vector group kernels against the single reach bit
// for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "cell/nonlinear_group.h"
#include "cell/nonlinear_wave.h"
#include "cell/reach.h"
#include "cell/reach_storage.h"

using namespace kinflow;

namespace {

constexpr int kTopoScale = 10;
constexpr float kWidth = 759.3f;  // metres, about 35 N

struct TestReach {
  ReachStep step;
  double length;
};

// A reach draining east at 0.5 % to a lower neighbour; a slope reach when
// flowAcc is 1, a channel above.
TestReach testReach(int flowAcc, int spaceSteps, int timeStep) {
  const float below = 95.0f;
  const ReachHydraulics h = reachHydraulics(3, flowAcc, kWidth, 100.0f, &below, 0.4, 0.03, 1,
                                            spaceSteps, timeStep, kTopoScale);
  return {{h.dx, h.dtOverDx, h.alphaRoot}, h.reachLength};
}

double lateralOf(float mmPerHour, const TestReach& r) {
  return lateralInflow(mmPerHour, kTopoScale, kWidth, r.length);
}

TEST(NonlinearSegment, SolvesItsEquationAcrossCourantNumbers) {
  const double m = kPowerM;
  for (double k : {1e-6, 1e-3, 1.0, 1e3, 1e6}) {
    for (double rhs : {1e-9, 1e-3, 1.0, 1e3}) {
      for (double guessShare : {0.0, 1e-6, 0.5, 1.0, 3.0}) {
        const double guess = guessShare * rhs;
        double power = 0.0;
        const double y = solveSegment(k, rhs, m, guess, std::pow(guess, m), power);
        EXPECT_GT(y, 0.0);
        EXPECT_LE(y, rhs);
        EXPECT_NEAR(k * power + y, rhs, 1e-12 * rhs) << k << " " << rhs << " " << guess;
        EXPECT_NEAR(power, std::pow(y, m), 1e-14 * power);
      }
    }
  }
}

// A dry headwater reach (no upstream, every discharge 0) given 10 mm in one
// hour: everything that falls leaves the outlet or is still held, and within
// ten dry days most of it has left.
TEST(NonlinearReach, ReturnsAPulseOnADryHeadwater) {
  for (int spaceSteps : {1, 4, 16}) {
    for (int timeStep : {60, 600, 3600}) {
      const TestReach r = testReach(1, spaceSteps, timeStep);
      const SchemeConstants s = schemeConstants(spaceSteps, 3600 / timeStep, timeStep, 0.6);
      std::vector<double> q(spaceSteps + 1, 0.0), roots(spaceSteps + 1, 0.0);
      const double pulse = lateralOf(10.0f, r) * r.length * 3600.0;
      // 10 mm over the cell's north-south extent and width.
      EXPECT_NEAR(pulse, 0.010 * 92.6886 * kTopoScale * kWidth, 1e-9 * pulse);
      double out = 0.0, dry = 0.0;
      for (int hour = 0; hour < 24 * 10; ++hour) {
        const double lateral = hour == 0 ? lateralOf(10.0f, r) : 0.0;
        out += advanceReachHourNonlinear(q.data(), roots.data(), 0.0, lateral, r.step, s, dry) *
               3600.0;
        if (hour == 0) {
          EXPECT_GT(out, 0.0);
        }
      }
      const double held = reachStorage(q.data(), spaceSteps, r.step.dx, r.step.alphaRoot);
      EXPECT_EQ(dry, 0.0);
      EXPECT_NEAR(out + held, pulse, 1e-6 * pulse) << spaceSteps << " " << timeStep;
      EXPECT_GT(out, 0.95 * pulse) << spaceSteps << " " << timeStep;  // most has left in 10 days
    }
  }
}

// Constant inflow and runoff on the steady profile Q_j = Q_0 + j q dx: every
// segment passes on what it receives, so the profile stays and the outflow
// is Q_0 + q L.
TEST(NonlinearReach, HoldsASteadyStateByHand) {
  const int N = 4;
  const TestReach r = testReach(100, N, 600);
  const SchemeConstants s = schemeConstants(N, 6, 600, 0.6);
  const double inflow = 12.5, lateral = lateralOf(2.0f, r);
  std::vector<double> q(N + 1), roots(N + 1);
  for (int j = 0; j <= N; ++j) q[j] = inflow + j * lateral * r.step.dx;
  nonlinearRoots(q.data(), roots.data(), N, kPowerM);
  const std::vector<double> steady = q;
  double dry = 0.0;
  for (int hour = 0; hour < 48; ++hour) {
    const float out =
        advanceReachHourNonlinear(q.data(), roots.data(), inflow, lateral, r.step, s, dry);
    EXPECT_FLOAT_EQ(out, static_cast<float>(inflow + lateral * r.length));
  }
  for (int j = 0; j <= N; ++j) EXPECT_NEAR(q[j], steady[j], 1e-11 * steady[j]) << j;
}

// One step of a reach: storage change = (inflow - outflow + lateral) dt,
// with a withdrawal that found a segment dry given back.
TEST(NonlinearReach, EveryStepBalancesItsWater) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  struct Case {
    int spaceSteps, timeStep, flowAcc;
    float rate;  // mm/h, negative: a withdrawal
  } cases[] = {{1, 60, 1, 3.0f},     {4, 600, 1, 0.5f},   {4, 3600, 500, 20.0f},
               {16, 60, 500, 0.0f},  {8, 600, 20, -2.0f}, {4, 3600, 1, -999.0f},
               {64, 60, 5000, 1.0f}, {2, 600, 20, -0.01f}};
  for (const Case& k : cases) {
    const TestReach r = testReach(k.flowAcc, k.spaceSteps, k.timeStep);
    const SchemeConstants s = schemeConstants(k.spaceSteps, 1, k.timeStep, 0.6);
    const int N = k.spaceSteps;
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> q(N + 1), roots(N + 1);
      for (double& v : q) v = trial % 4 == 0 ? 0.0 : 10.0 * share(random) * share(random);
      nonlinearRoots(q.data(), roots.data(), N, kPowerM);
      const double inflow = trial % 3 == 0 ? 0.0 : 5.0 * share(random);
      const double lateral = lateralOf(k.rate, r);
      const double before = reachStorage(q.data(), N, r.step.dx, r.step.alphaRoot);
      double dry = 0.0;
      advanceReachHourNonlinear(q.data(), roots.data(), inflow, lateral, r.step, s, dry);
      const double after = reachStorage(q.data(), N, r.step.dx, r.step.alphaRoot);
      const double moved = (inflow + q[N] + std::fabs(lateral) * r.length) * s.dt + before + after;
      const double residual = (inflow - q[N] + lateral * r.length) * s.dt + dry - (after - before);
      EXPECT_NEAR(residual, 0.0, 1e-11 * moved) << N << " " << k.timeStep << " " << k.rate;
      EXPECT_GE(dry, 0.0);
      if (k.rate >= 0.0f) {
        EXPECT_EQ(dry, 0.0);
      }
      for (double v : q) EXPECT_GE(v, 0.0);
    }
  }
}

// Reaches side by side, in groups of every size, give each reach the bits
// it has alone: different lengths, states and forcing in every lane, with
// withdrawals that empty segments.
TEST(NonlinearReach, SideBySideMatchesAloneBitForBit) {
  const int N = 5;
  const SchemeConstants s = schemeConstants(N, 10, 360, 0.6);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (int count = 1; count <= kNonlinearLanes; ++count) {
    std::vector<TestReach> reaches;
    std::vector<std::vector<double>> alone, aloneRoots, together;
    std::vector<double> roots(static_cast<std::size_t>(N + 1) * count, 0.0);
    double* profiles[kNonlinearLanes];
    const ReachStep* steps[kNonlinearLanes];
    double dryAlone[kNonlinearLanes] = {}, dryTogether[kNonlinearLanes] = {};
    for (int i = 0; i < count; ++i) {
      reaches.push_back(testReach(1 + 37 * i, N, 360));
      std::vector<double> q(N + 1);
      for (double& v : q) v = i == 2 ? 0.0 : 4.0 * share(random);
      alone.push_back(q);
      together.push_back(q);
      aloneRoots.emplace_back(N + 1, 0.0);
      nonlinearRoots(alone[i].data(), aloneRoots[i].data(), N, kPowerM);
    }
    for (int i = 0; i < count; ++i) {
      profiles[i] = together[i].data();
      steps[i] = &reaches[i].step;
      for (int j = 1; j <= N; ++j) roots[j * count + i] = aloneRoots[i][j];
    }
    for (int hour = 0; hour < 30; ++hour) {
      double inflow[kNonlinearLanes], lateral[kNonlinearLanes];
      float out[kNonlinearLanes];
      for (int i = 0; i < count; ++i) {
        inflow[i] = i % 2 == 0 ? 0.0 : 3.0 * share(random);
        const double rate = hour % 5 == 4 ? -999.0 : 6.0 * share(random) - 1.0;
        lateral[i] = lateralOf(static_cast<float>(rate), reaches[i]);
      }
      advanceReachesHourNonlinear(profiles, roots.data(), count, inflow, lateral, steps, s,
                                  dryTogether, out);
      for (int i = 0; i < count; ++i) {
        const float outAlone =
            advanceReachHourNonlinear(alone[i].data(), aloneRoots[i].data(), inflow[i], lateral[i],
                                      reaches[i].step, s, dryAlone[i]);
        EXPECT_EQ(out[i], outAlone) << count << " " << i << " " << hour;
      }
    }
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(together[i], alone[i]) << count << " " << i;
      EXPECT_EQ(dryTogether[i], dryAlone[i]) << count << " " << i;
    }
    EXPECT_GT(dryAlone[0], 0.0);  // the withdrawals did empty segments
  }
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kinds of lane of a vector group, by i % 9: 0 a dry reach given
// withdrawals; 1 tiny and subnormal flows (the pow's fallback); 2 to 5
// moderate and flooded reaches, steady, varying and rising inflows; 6 a
// subnormal trickle into a dry reach without runoff; 7 an infinite inflow
// now and then, beyond what a run lets in; 8 a reach of absurd Courant
// number (k = 1e24) running dry under a huge inflow, whose first solves
// need the bisection.
constexpr int kLaneKinds = 9;

double groupStartOf(int i, int j) {
  switch (i % kLaneKinds) {
    case 0:
    case 6:
    case 8:
      return 0.0;
    case 1:
      return j % 2 == 0 ? 1e-300 : 4.9e-324;
    case 2:
    case 5:
      return 0.3 + 1.7 * j;
    case 3:
    case 7:
      return 2.0 + std::sin(i + j);
    default:
      return 800.0 / (1 + j);
  }
}

// Hour t's upstream inflow of lane i.
double groupInflowOf(int i, int t) {
  switch (i % kLaneKinds) {
    case 0:
      return 0.0;
    case 1:
    case 6:
      return t % 3 == 0 ? 1e-300 : 4.9e-324;
    case 2:
      return 3.5;
    case 3:
      return 2.0 + 1.5 * std::sin(t / 5.0);
    case 4:
      return t < 20 ? 0.0 : 40.0 / (1 + t);
    case 5:
      return t % 7 == 3 ? 0.0 : 1e-9 * t;
    case 7:
      return t % 17 == 5 ? HUGE_VAL : 1.0;
    default:
      return 1e8 * (1 + t % 3);
  }
}

// Hour t's runoff (mm/h) of lane i: none, rain, and withdrawals that empty
// segments, the missing-value marker -999 among them.
float groupRateOf(int i, int t) {
  if (i % kLaneKinds >= 6 || (i + t) % 4 == 0) return 0.0f;
  if ((i + t) % 11 == 0) return -999.0f;
  if ((i + t) % 5 == 0) return -2.5f;
  return static_cast<float>(((i * 3 + t) % 9) * 0.6);
}

// `count` reaches through three days in a vector kernel (one vector of 8
// lanes, or two; the other lanes dry as the sweep leaves them) against each
// reach stepped alone. Returns how many segments ran dry in the reference.
int compareNonlinearGroup(NonlinearDayKernel kernel, int count, int spaceSteps, int timeStep,
                          int firstReach) {
  const SchemeConstants s = schemeConstants(spaceSteps, 3600 / timeStep, timeStep, 0.6);
  const int N = spaceSteps;
  constexpr int L = kGroupLanes;
  GroupReaches lanes;
  std::vector<TestReach> reaches;
  std::vector<double> tile((N + 1) * L, 0.0), roots((N + 1) * L, 0.0);
  std::vector<std::vector<double>> alone, aloneRoots;
  for (int i = 0; i < L; ++i) {
    const int reach = firstReach + i % count;
    TestReach r = testReach(1 + (reach * 53) % 900, spaceSteps, timeStep);
    if (reach % kLaneKinds == 8) r.step = {1.0, 1e12, 1e12};
    lanes.dx[i] = r.step.dx;
    lanes.dtOverDx[i] = r.step.dtOverDx;
    lanes.alphaRoot[i] = r.step.alphaRoot;
    if (i >= count) continue;
    reaches.push_back(r);
    alone.emplace_back(N + 1);
    aloneRoots.emplace_back(N + 1, 0.0);
    for (int j = 0; j <= N; ++j) alone[i][j] = tile[j * L + i] = groupStartOf(reach, j);
  }
  std::vector<double> inflow(24 * L, 0.0), lateral(24 * L, 0.0), dry(L, 0.0);
  std::vector<float> outflow(24 * L);
  std::vector<double> work(nonlinearDayWork());
  int emptied = 0;
  for (int day = 0; day < 3; ++day) {
    for (int i = 0; i < count; ++i) {
      nonlinearRoots(alone[i].data(), aloneRoots[i].data(), N, kPowerM);
      for (int j = 1; j <= N; ++j) roots[j * L + i] = aloneRoots[i][j];
      for (int h = 0; h < 24; ++h) {
        inflow[h * L + i] = groupInflowOf(firstReach + i, day * 24 + h);
        lateral[h * L + i] = lateralOf(groupRateOf(firstReach + i, day * 24 + h), reaches[i]);
      }
      dry[i] = 0.0;
    }
    kernel(count > kVectorLanes ? 2 : 1, tile.data(), roots.data(), inflow.data(), lateral.data(),
           lanes, s, outflow.data(), dry.data(), work.data());
    for (int i = 0; i < count; ++i) {
      double dryAlone = 0.0;
      for (int h = 0; h < 24; ++h) {
        const double before = dryAlone;
        const float expected =
            advanceReachHourNonlinear(alone[i].data(), aloneRoots[i].data(), inflow[h * L + i],
                                      lateral[h * L + i], reaches[i].step, s, dryAlone);
        emptied += dryAlone != before;
        EXPECT_TRUE(sameBits(outflow[h * L + i], expected))
            << "count " << count << " lane " << i << " day " << day << " hour " << h << ": "
            << outflow[h * L + i] << " vs " << expected;
      }
      EXPECT_TRUE(sameBits(dry[i], dryAlone))
          << "count " << count << " lane " << i << " day " << day;
      for (int j = 0; j <= N; ++j) {
        EXPECT_TRUE(sameBits(tile[j * L + i], alone[i][j]))
            << "count " << count << " lane " << i << " node " << j << " day " << day;
        if (j > 0) {
          EXPECT_TRUE(sameBits(roots[j * L + i], aloneRoots[i][j]))
              << "count " << count << " lane " << i << " root " << j << " day " << day;
        }
      }
    }
  }
  return emptied;
}

// The vector kernels, in groups of every size, give each reach the bits it
// has alone: dry, tiny, subnormal and flooded reaches, withdrawals that empty
// segments, many Courant numbers.
TEST(NonlinearGroup, EveryLaneHasTheBitsOfTheSingleReachStep) {
  // Every vector kernel this CPU runs, whether or not the run would choose it.
  std::vector<std::pair<const char*, NonlinearDayKernel>> kernels;
  if (mathx::cpuRuns(mathx::PowPath::kAvx2)) kernels.push_back({"AVX2", advanceNonlinearDayAvx2});
  if (mathx::cpuRuns(mathx::PowPath::kAvx512)) {
    kernels.push_back({"AVX-512", advanceNonlinearDayAvx512});
  }
  if (kernels.empty()) GTEST_SKIP() << "no vector kernel runs on this CPU";
  struct Case {
    int spaceSteps, timeStep;
  };
  for (const auto& [name, kernel] : kernels) {
    SCOPED_TRACE(name);
    int emptied = 0;
    for (const Case& c : {Case{4, 600}, Case{1, 3600}, Case{7, 120}, Case{2, 60}, Case{16, 1800}}) {
      for (int first : {0, 3, 11}) {
        for (int count = 1; count <= kGroupLanes; ++count) {
          emptied += compareNonlinearGroup(kernel, count, c.spaceSteps, c.timeStep, first);
          if (HasFailure()) return;
        }
      }
    }
    EXPECT_GT(emptied, 0) << "no segment ran dry";
  }
  // The run's choice follows its pow: none with std::pow.
  EXPECT_EQ(nonlinearDayKernel(LanePow{}), nullptr);
}

}  // namespace
