// Warm starts on a generated case: hundreds of river cells, some rivers not
// selected, a 5 x 7 forcing grid, a year end and a February. And runs killed
// at random moments, then continued.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace {

using namespace testing_support;

// param.dat with another span; the 13th to 16th values are the years, then the months.
void setSpan(const fs::path& dir, int startYear, int endYear, int startMonth, int endMonth) {
  std::istringstream in(readFile(dir / "param.dat"));
  std::vector<std::string> values;
  for (std::string value; in >> value;) values.push_back(value);
  ASSERT_EQ(values.size(), 23u);
  values[12] = std::to_string(startYear);
  values[13] = std::to_string(endYear);
  values[14] = std::to_string(startMonth);
  values[15] = std::to_string(endMonth);
  std::string text;
  for (const std::string& value : values) text += value + "\n";
  writeText(dir / "param.dat", text);
}

std::string resultsOf(const fs::path& dir, const std::string& yyyymm) {
  return readFile(dir / ("output/" + yyyymm + "_dailyDischarge.bin")) +
         readFile(dir / ("output/" + yyyymm + "_maxDischargeInDay.bin"));
}

TEST(WarmStartGenerated, ContinuedRunWritesTheBytesOfAnUnbrokenRun) {
  for (int threads : {1, 2}) {
    const std::string env = "OMP_NUM_THREADS=" + std::to_string(threads);
    TempDir unbroken, continued;
    for (const TempDir* dir : {&unbroken, &continued}) {
      const std::string command = std::string("'") + GENCASE_EXE + "' --classic --out '" +
                                  dir->path().string() +
                                  "' --rows 40 --cols 50 --seed 3 --start-year 2000 "
                                  "--start-month 12 --months 3 --forcing-cell 8 --select some "
                                  ">/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0);
      fs::create_directories(dir->path() / "restart");
    }
    const RunResult whole = runIn(unbroken.path(), KINFLOW_EXE, env);
    ASSERT_EQ(whole.status, 0) << whole.out;

    setSpan(continued.path(), 2000, 2000, 12, 12);
    ASSERT_EQ(runIn(continued.path(), KINFLOW_EXE, env).status, 0);
    setSpan(continued.path(), 2001, 2001, 1, 2);
    const RunResult rest = runIn(continued.path(), KINFLOW_EXE, env);
    ASSERT_EQ(rest.status, 0) << rest.out;
    EXPECT_NE(rest.out.find("Continuing from ./restart/200012_state.bin\n"), std::string::npos);

    for (const char* month : {"200101", "200102"}) {
      EXPECT_EQ(resultsOf(continued.path(), month), resultsOf(unbroken.path(), month))
          << month << ", " << threads << " threads";
    }
    EXPECT_EQ(readFile(continued / "restart/200102_state.bin"),
              readFile(unbroken / "restart/200102_state.bin"));
  }
}

// Every file under a real name (not a dot name) in a folder, with its bytes.
std::map<std::string, std::string> realFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') files[name] = readFile(entry.path());
  }
  return files;
}

bool anyDotFile(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string()[0] == '.') return true;
  }
  return false;
}

// kinflow started in `dir`, its output discarded.
pid_t startKinflow(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || null < 0) _exit(127);
    dup2(null, 1);
    dup2(null, 2);
    execl(KINFLOW_EXE, KINFLOW_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::size_t realFileCount(const fs::path& dir) {
  std::size_t count = 0;
  for (const char* folder : {"output", "restart"}) {
    for (const auto& entry : fs::directory_iterator(dir / folder)) {
      count += entry.path().filename().string()[0] != '.';
    }
  }
  return count;
}

// Waits, watching the case closely, until `count` files stand under real
// names (true) or the run has ended (false): the moment a file appears is
// when a writer that wrote under the real name would leave it partial.
bool waitForFiles(const fs::path& dir, pid_t pid, std::size_t count) {
  while (realFileCount(dir) < count) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
  }
  return true;
}

// kill -9 at random moments of a run, some spread over its length, some
// just as its k-th file appears: every file left under a real name is
// complete and holds the bytes of an unbroken run, and a warm start from the
// last state left then completes the span with exactly those bytes.
TEST(KilledRun, LeavesNoPartialFileAndAWarmStartFinishesIt) {
  TempDir pristine, reference;
  const std::string command = std::string("'") + GENCASE_EXE + "' --classic --out '" +
                              pristine.path().string() +
                              "' --rows 24 --cols 32 --seed 5 --start-year 2000 --start-month 11 "
                              "--months 3 --forcing-cell 8 --select some >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::create_directories(pristine / "restart");
  fs::copy(pristine.path(), reference.path(), fs::copy_options::recursive);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runIn(reference.path(), KINFLOW_EXE).status, 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  const auto expectedOutput = realFiles(reference / "output");
  const auto expectedRestart = realFiles(reference / "restart");
  ASSERT_EQ(expectedOutput.size(), 6u);
  ASSERT_EQ(expectedRestart.size(), 3u);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> within(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> nthFile(1, 9);
  constexpr int kSpread = 2;
  constexpr int kKills = 5;
  for (int k = 0; k < kKills; ++k) {
    // Moments spread over the length of an unbroken run, one in each half,
    // then moments at which a file appears.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
        whole * ((k + within(random)) / kSpread));
    const std::size_t files = nthFile(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " +
                 (k < kSpread ? "after " + std::to_string(delay.count()) + " us"
                              : "as file " + std::to_string(files) + " appears"));
    TempDir dir;
    fs::copy(pristine.path(), dir.path(), fs::copy_options::recursive);
    const pid_t pid = startKinflow(dir.path());
    ASSERT_GT(pid, 0);
    if (k < kSpread) std::this_thread::sleep_for(delay);
    if (k < kSpread || waitForFiles(dir.path(), pid, files)) {
      kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }

    // Whatever stands under a real name is whole: the unbroken run's bytes.
    std::string lastState;
    for (const auto& [name, bytes] : realFiles(dir / "output")) {
      ASSERT_EQ(expectedOutput.count(name), 1u) << name;
      EXPECT_EQ(bytes.size(), expectedOutput.at(name).size()) << name;
      EXPECT_TRUE(bytes == expectedOutput.at(name)) << name;
    }
    for (const auto& [name, bytes] : realFiles(dir / "restart")) {
      ASSERT_EQ(expectedRestart.count(name), 1u) << name;
      EXPECT_EQ(bytes.size(), expectedRestart.at(name).size()) << name;
      EXPECT_TRUE(bytes == expectedRestart.at(name)) << name;
      lastState = std::max(lastState, name);
    }

    // Continue after the last state left, or start again without one.
    if (!lastState.empty()) {
      const int year = std::stoi(lastState.substr(0, 4));
      const int month = std::stoi(lastState.substr(4, 2));
      if (year == 2001 && month == 1) continue;  // the run had finished
      setSpan(dir.path(), month == 12 ? year + 1 : year, 2001, month % 12 + 1, 1);
    }
    const RunResult rest = runIn(dir.path(), KINFLOW_EXE);
    ASSERT_EQ(rest.status, 0) << rest.out;
    EXPECT_TRUE(realFiles(dir / "output") == expectedOutput);
    EXPECT_TRUE(realFiles(dir / "restart") == expectedRestart);
    EXPECT_FALSE(anyDotFile(dir / "output"));
    EXPECT_FALSE(anyDotFile(dir / "restart"));
  }
}

}  // namespace
