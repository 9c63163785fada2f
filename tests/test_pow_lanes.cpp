// The pow lane paths against std::pow: the guard's arguments under several
// exponents, an off-path argument in every lane, arrays of any length, and
// the choice of path.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mathx/pow_lanes.h"

using namespace kinflow;

namespace {

using mathx::PowLanes;
using mathx::PowPath;

const double kP = (1.666667 - 1.0) / 1.666667;

bool sameResult(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The vector paths: the scalar one is std::pow itself.
std::vector<PowPath> vectorPathsTheCpuRuns() {
  std::vector<PowPath> paths;
  for (PowPath path : {PowPath::kAvx2, PowPath::kAvx512}) {
    if (mathx::cpuRuns(path)) paths.push_back(path);
  }
  return paths;
}

void expectLikeStdPow(const PowLanes& pow, const std::vector<double>& x) {
  std::vector<double> out(x.size());
  pow(x.data(), out.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_TRUE(sameResult(out[i], std::pow(x[i], pow.exponent())))
        << mathx::pathName(pow.path()) << ": " << std::hexfloat << x[i] << "^" << pow.exponent()
        << " gave " << out[i] << ", std::pow " << std::pow(x[i], pow.exponent());
  }
}

TEST(PowLanes, GuardArgumentsUnderSeveralExponents) {
  // The scheme's exponent; those of set-up; a negative one; large ones whose
  // results overflow or underflow (off the path); one too small for the path.
  const double exponents[] = {kP,     1.0 / 1.666667, 0.685081138, 0.6666669999999999, -0.6, 2.5,
                              1500.0, -1500.0,        1e-30};
  const std::vector<double> args = mathx::powGuardArguments();
  if (vectorPathsTheCpuRuns().empty()) GTEST_SKIP() << "the CPU runs no vector path";
  for (PowPath path : vectorPathsTheCpuRuns()) {
    for (double y : exponents) expectLikeStdPow(PowLanes(y, path), args);
  }
}

TEST(PowLanes, OffPathArgumentInEveryLane) {
  const double offPath[] = {0.0,
                            -0.0,
                            DBL_TRUE_MIN,
                            DBL_MIN / 3,
                            -1.0,
                            -3.5,
                            HUGE_VAL,
                            -HUGE_VAL,
                            std::nan(""),
                            std::nextafter(1.0, 2.0),
                            std::nextafter(1.0, 0.0),
                            1.0,
                            DBL_MAX};
  if (vectorPathsTheCpuRuns().empty()) GTEST_SKIP() << "the CPU runs no vector path";
  for (PowPath path : vectorPathsTheCpuRuns()) {
    const PowLanes pow(kP, path);
    for (double v : offPath) {
      for (int lane = 0; lane < pow.lanes(); ++lane) {
        std::vector<double> x(pow.lanes(), 2.75);
        x[lane] = v;
        expectLikeStdPow(pow, x);
      }
    }
  }
}

// Every path fills exactly the n results asked for, whole groups and the
// rest: square roots of the squares 1, 4, 9, ... are exact.
TEST(PowLanes, ArraysOfAnyLength) {
  std::vector<PowPath> paths = vectorPathsTheCpuRuns();
  paths.push_back(PowPath::kScalar);
  for (PowPath path : paths) {
    const PowLanes pow(0.5, path);
    for (std::size_t n = 0; n <= 19; ++n) {
      std::vector<double> x(n + 1), out(n + 1, -1.0);
      for (std::size_t i = 0; i <= n; ++i) x[i] = static_cast<double>((i + 1) * (i + 1));
      pow(x.data(), out.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(out[i], static_cast<double>(i + 1))
            << mathx::pathName(path) << " n " << n << " i " << i;
      }
      EXPECT_EQ(out[n], -1.0) << mathx::pathName(path) << ": wrote past " << n;
    }
  }
}

// The scheme's exponent over an array as long as a group's day of inflows,
// against powers worked by hand: p = 0.66666700 / 1.666667 = 0.40000012,
// 2^p = 1.3195080, 10^p = 2.5118871.
TEST(PowLanes, TheSchemesExponentOnEveryPath) {
  std::vector<PowPath> paths = vectorPathsTheCpuRuns();
  paths.push_back(PowPath::kScalar);
  for (PowPath path : paths) {
    const PowLanes pow(kP, path);
    std::vector<double> x(24 * 16), out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 2 == 0 ? 2.0 : 10.0;
    pow(x.data(), out.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(out[i], i % 2 == 0 ? 1.3195080 : 2.5118871, 1e-7)
          << mathx::pathName(path) << " " << i;
    }
  }
}

class ScalarPowVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("KINFLOW_SCALAR_POW");
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  void TearDown() override {
    if (had_) {
      setenv("KINFLOW_SCALAR_POW", old_.c_str(), 1);
    } else {
      unsetenv("KINFLOW_SCALAR_POW");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(ScalarPowVariable, ForcesTheScalarPathUnlessEmptyOrZero) {
  const struct {
    const char* value;  // nullptr: unset
    bool forced;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  PowPath widest = PowPath::kScalar;
  for (PowPath path : {PowPath::kAvx2, PowPath::kAvx512}) {
    if (mathx::kernelMatchesLibrary(path, kP)) widest = path;
  }
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      unsetenv("KINFLOW_SCALAR_POW");
    } else {
      setenv("KINFLOW_SCALAR_POW", c.value, 1);
    }
    EXPECT_EQ(mathx::scalarPowForced(), c.forced) << (c.value ? c.value : "unset");
    EXPECT_EQ(PowLanes(kP).path(), c.forced ? PowPath::kScalar : widest)
        << (c.value ? c.value : "unset");
  }
}

}  // namespace
