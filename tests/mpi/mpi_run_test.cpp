// kinflow-mpi run with 1, 2 and 3 ranks (more ranks than cores) against
// plain kinflow on generated cases: the same console with one line more, the
// same result and state bytes, the same refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "test_support.h"

namespace {

using namespace testing_support;

// Quiet and local: shared memory between ranks, root allowed (CI runs as
// root), more ranks than cores. OpenMPI keeps allocations until exit, from
// plugins it has unloaded by then, which the leak checker of the sanitizer
// build cannot tell from kinflow's: leaks are checked by kinflow's own tests.
std::string mpirun(int ranks, int threads = 1) {
  return "ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=" + std::to_string(threads) +
         " OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none '" MPIEXEC_EXE
         "' --allow-run-as-root --oversubscribe -np " +
         std::to_string(ranks);
}

void generate(const fs::path& dir, const std::string& args) {
  const std::string command = std::string("'") + GENCASE_EXE + "' --classic --out '" +
                              dir.string() + "' " + args + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Every file of the folder, by name.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

// kinflow-mpi's console is kinflow's with the plan's line taken out.
std::string withoutPlan(const std::string& out, int* planLines) {
  std::string kept;
  *planLines = 0;
  for (const std::string& line : lines(out)) {
    if (line.rfind("MPI: ", 0) == 0) {
      ++*planLines;
    } else {
      kept += line + "\n";
    }
  }
  return kept;
}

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

// Overwrites a file with `pattern` repeated over its whole size.
void fillWith(const fs::path& file, const std::string& pattern) {
  std::string text;
  while (text.size() < fs::file_size(file)) text += pattern;
  writeText(file, text.substr(0, fs::file_size(file)));
}

struct GeneratedCase {
  const char* name;
  const char* args;
  bool cutOnMoreRanks;  // whether a basin is cut into units on 2 and 3 ranks
};

// Many basins of mixed sizes (none above a rank's share); and one basin
// holding most of the work, cut at confluences into units.
const GeneratedCase kCases[] = {
    {"many basins",
     "--rows 60 --cols 60 --seed 1 --months 2 --forcing-cell 8 --select some --river-cells all",
     false},
    {"one dominant basin",
     "--rows 40 --cols 50 --seed 3 --months 2 --forcing-cell 8 --river-cells all", true},
};

TEST(MpiRun, ResultsAndConsoleAreKinflowsForAnyRankCount) {
  for (const GeneratedCase& c : kCases) {
    TempDir single;
    generate(single.path(), c.args);
    const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
    ASSERT_EQ(reference.status, 0) << reference.out;
    const auto expected = filesIn(single / "output");
    ASSERT_EQ(expected.size(), 4u);

    for (const auto& [ranks, threads] : {std::pair{1, 1}, {2, 1}, {3, 2}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(ranks) + " ranks x " +
                   std::to_string(threads) + " threads");
      TempDir shared;
      generate(shared.path(), c.args);
      const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks, threads));
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      int planLines = 0;
      EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
      const bool cut = c.cutOnMoreRanks && ranks > 1;
      EXPECT_EQ(planLines, cut ? 2 : 1);
      EXPECT_NE(run.out.find("MPI: " + std::to_string(ranks) + " ranks, "), std::string::npos);
      EXPECT_EQ(run.out.find(" cut at confluences into ") != std::string::npos, cut);
      EXPECT_TRUE(filesIn(shared / "output") == expected);
    }
  }
}

// A steady start and a spin-up are made once, by the process that holds the
// whole store, before the reaches are shared out: the same bytes and console
// on any rank and thread count.
TEST(MpiRun, SteadyStartAndSpinUpAreKinflowsForAnyRankCount) {
  const char* args = "--rows 40 --cols 50 --seed 3 --months 2 --forcing-cell 8 --river-cells all";
  const char* options = "--scheme nonlinear --start steady --spinup-months 1";
  TempDir single;
  generate(single.path(), args);
  const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1", options);
  ASSERT_EQ(reference.status, 0) << reference.out;
  const auto expected = filesIn(single / "output");
  ASSERT_EQ(expected.size(), 4u);
  for (const auto& [ranks, threads] : {std::pair{2, 1}, {3, 2}}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks x " + std::to_string(threads) + " threads");
    TempDir shared;
    generate(shared.path(), args);
    const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks, threads), options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int planLines = 0;
    EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
    EXPECT_TRUE(filesIn(shared / "output") == expected);
  }
}

// The nonlinear scheme shares out the same way: each reach's bits are its
// own, and a confluence fed through a stand-in sums the same hours.
TEST(MpiRun, NonlinearSchemeResultsAreKinflowsForAnyRankCount) {
  for (const char* args :
       {"--rows 60 --cols 60 --seed 1 --months 1 --forcing-cell 8 --select some --river-cells all",
        "--rows 40 --cols 50 --seed 3 --months 1 --forcing-cell 8 --river-cells all"}) {
    SCOPED_TRACE(args);
    TempDir single;
    generate(single.path(), args);
    const RunResult reference =
        runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1", "--scheme nonlinear");
    ASSERT_EQ(reference.status, 0) << reference.out;
    const auto expected = filesIn(single / "output");
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& [ranks, threads] : {std::pair{2, 1}, {3, 2}}) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks x " + std::to_string(threads) + " threads");
      TempDir shared;
      generate(shared.path(), args);
      const RunResult run =
          runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks, threads) + " ", "--scheme nonlinear");
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      int planLines = 0;
      EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
      EXPECT_TRUE(filesIn(shared / "output") == expected);
    }
  }
}

// kinflow.toml is read as kinflow reads it: the same echo, the same bytes,
// the same refusal of a bad key, on every rank count.
TEST(MpiRun, RunSettingsFileIsReadAsKinflowReadsIt) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --months 1 --forcing-cell 8 --river-cells all";
  for (const char* toml :
       {"scheme = \"nonlinear\"\ntimeStep = 300\n", "shceme = \"nonlinear\"\n"}) {
    SCOPED_TRACE(toml);
    TempDir single;
    generate(single.path(), args);
    writeText(single / "kinflow.toml", toml);
    const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
    for (int ranks : {1, 3}) {
      TempDir shared;
      generate(shared.path(), args);
      writeText(shared / "kinflow.toml", toml);
      const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks));
      EXPECT_EQ(run.status, reference.status) << run.out << run.err;
      int planLines = 0;
      EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
      EXPECT_TRUE(filesIn(shared / "output") == filesIn(single / "output"));
    }
  }
}

// A leap February in the standard calendar (kinflow.toml's): 29 days by
// kinflow-mpi on 2 ranks, the bytes and console of kinflow.
TEST(MpiRun, LeapFebruaryOfTheStandardCalendarIsKinflows) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --start-year 2000 --start-month 2 --months 1 "
      "--forcing-cell 8 --river-cells all";
  const auto prepare = [&](const fs::path& dir) {
    generate(dir, args);
    // The 29th: the 28th's hours once more.
    std::string february = readFile(dir / "input/200002_rain.bin");
    february += february.substr(february.size() - february.size() / 28);
    writeText(dir / "input/200002_rain.bin", february);
    writeText(dir / "kinflow.toml", "calendar = \"standard\"\n");
  };
  TempDir single;
  prepare(single.path());
  const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
  ASSERT_EQ(reference.status, 0) << reference.out;
  const auto expected = filesIn(single / "output");
  ASSERT_EQ(expected.size(), 2u);
  const std::string& mean = expected.at("200002_dailyDischarge.bin");
  EXPECT_EQ(mean.size() % 29, 0u);
  EXPECT_EQ(mean.size(), 29u * 40 * 50 * sizeof(float));
  TempDir shared;
  prepare(shared.path());
  const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(2));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  int planLines = 0;
  EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
  EXPECT_TRUE(filesIn(shared / "output") == expected);
}

// December by 2 ranks, January by 3, February by kinflow itself: the bytes of
// one unbroken kinflow run, states included.
TEST(MpiRun, StatesContinueOnAnotherRankCount) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --start-year 2000 --start-month 12 --months 3 "
      "--forcing-cell 8 --select some";
  TempDir unbroken, relay;
  generate(unbroken.path(), args);
  generate(relay.path(), args);
  fs::create_directories(unbroken / "restart");
  fs::create_directories(relay / "restart");
  ASSERT_EQ(runIn(unbroken.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1").status, 0);

  setSpan(relay.path(), 2000, 2000, 12, 12);
  ASSERT_EQ(runIn(relay.path(), KINFLOW_MPI_EXE, mpirun(2)).status, 0);
  setSpan(relay.path(), 2001, 2001, 1, 1);
  const RunResult january = runIn(relay.path(), KINFLOW_MPI_EXE, mpirun(3));
  ASSERT_EQ(january.status, 0) << january.out;
  EXPECT_NE(january.out.find("Continuing from ./restart/200012_state.bin\n"), std::string::npos);
  setSpan(relay.path(), 2001, 2001, 2, 2);
  ASSERT_EQ(runIn(relay.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1").status, 0);

  EXPECT_TRUE(filesIn(relay / "output") == filesIn(unbroken / "output"));
  EXPECT_TRUE(filesIn(relay / "restart") == filesIn(unbroken / "restart"));
}

// A case of one basin (only the largest river listed), cut at confluences into
// units nested 1 or 2 deep: the tributaries' outflows pass between ranks
// every day, and the results and states are kinflow's on 1 to 4 ranks. Then
// a relay: January on 4 ranks, February on 3, March on kinflow itself.
TEST(MpiRun, OneBasinCutIntoUnitsGivesKinflowsBytes) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --start-year 2000 --start-month 12 --months 3 "
      "--forcing-cell 8 --river-cells all";
  const auto oneBasin = [&](const fs::path& dir) {
    generate(dir, args);
    // Rivers are numbered by size: keep the first record.
    const std::string list = readFile(dir / "topoData/riverNumList.dat");
    ASSERT_EQ(list.rfind("1 ", 0), 0u);
    writeText(dir / "topoData/riverNumList.dat", list.substr(0, list.find('\n') + 1));
    fs::create_directories(dir / "restart");
  };
  TempDir unbroken;
  oneBasin(unbroken.path());
  const RunResult reference = runIn(unbroken.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
  ASSERT_EQ(reference.status, 0) << reference.out;
  const auto results = filesIn(unbroken / "output");
  const auto states = filesIn(unbroken / "restart");
  ASSERT_EQ(results.size(), 6u);
  ASSERT_EQ(states.size(), 3u);

  for (const auto& [ranks, threads] : {std::pair{1, 2}, {2, 1}, {3, 2}, {4, 1}}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks x " + std::to_string(threads) + " threads");
    TempDir shared;
    oneBasin(shared.path());
    const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks, threads));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int planLines = 0;
    EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
    EXPECT_NE(run.out.find("MPI: " + std::to_string(ranks) + " ranks, 1 basins; "),
              std::string::npos);
    if (ranks > 1) {
      EXPECT_EQ(planLines, 2);
      EXPECT_NE(run.out.find("MPI: 1 basin cut at confluences into "), std::string::npos)
          << run.out;
    }
    EXPECT_TRUE(filesIn(shared / "output") == results);
    EXPECT_TRUE(filesIn(shared / "restart") == states);
  }

  TempDir relay;
  oneBasin(relay.path());
  setSpan(relay.path(), 2000, 2000, 12, 12);
  ASSERT_EQ(runIn(relay.path(), KINFLOW_MPI_EXE, mpirun(4)).status, 0);
  setSpan(relay.path(), 2001, 2001, 1, 1);
  const RunResult january = runIn(relay.path(), KINFLOW_MPI_EXE, mpirun(3, 2));
  ASSERT_EQ(january.status, 0) << january.out;
  EXPECT_NE(january.out.find("Continuing from ./restart/200012_state.bin\n"), std::string::npos);
  setSpan(relay.path(), 2001, 2001, 2, 2);
  ASSERT_EQ(runIn(relay.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1").status, 0);
  EXPECT_TRUE(filesIn(relay / "output") == results);
  EXPECT_TRUE(filesIn(relay / "restart") == states);
}

// Input kinflow refuses, at start-up or in the middle of the run, and a result
// that cannot be written: kinflow's lines and status, the same files left.
TEST(MpiRun, RefusalsAreKinflowsOnEveryRankCount) {
  const std::string args = "--rows 40 --cols 50 --seed 3 --months 3 --forcing-cell 8";
  struct Fault {
    const char* name;
    void (*spoil)(const fs::path& dir);
  };
  const Fault faults[] = {
      {"a raster missing", [](const fs::path& dir) { fs::remove(dir / "topoData/flowDir.bin"); }},
      // Found by rank 0 alone, which loads every cell: the others load theirs.
      {"flow accumulation that does not grow downstream",
       [](const fs::path& dir) { fillWith(dir / "topoData/flowAcc.bin", "\x01"); }},
      {"no runoff at the first hour",  // -9999 everywhere
       [](const fs::path& dir) {
         fillWith(dir / "input/200001_rain.bin", std::string("\x00\x3c\x1c\xc6", 4));
       }},
      {"runoff that is not a number in the second month",
       [](const fs::path& dir) { fillWith(dir / "input/200002_rain.bin", "\xff"); }},
      {"the second month's result cannot be written",
       [](const fs::path& dir) {
         fs::create_directories(dir / "output/200002_dailyDischarge.bin");
       }},
  };
  for (const Fault& fault : faults) {
    TempDir single;
    generate(single.path(), args);
    fault.spoil(single.path());
    const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
    ASSERT_EQ(reference.status, 1) << fault.name;
    for (int ranks : {2, 3}) {
      SCOPED_TRACE(std::string(fault.name) + ", " + std::to_string(ranks) + " ranks");
      TempDir shared;
      generate(shared.path(), args);
      fault.spoil(shared.path());
      const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks));
      EXPECT_EQ(run.status, 1);
      int planLines = 0;
      EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
      EXPECT_TRUE(filesIn(shared / "output") == filesIn(single / "output"));
    }
  }
}

// A day's result that cannot be written (a file-size limit on the ranks,
// over TCP on the loopback, since shared memory needs files of its own and
// Open MPI 5 finds no pairing of the other interfaces) while the ranks sweep
// ahead: the failure is held until the month's end, then every rank stops
// with kinflow's line and the month before stays complete.
TEST(MpiRun, ADayThatCannotBeWrittenStopsEveryRankAtTheMonthsEnd) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --start-month 2 --months 2 --forcing-cell 8";
  // February's files are 224 000 bytes, March's 248 000; 438 blocks of 512 bytes hold 224 256.
  TempDir single;
  generate(single.path(), args);
  const RunResult reference =
      runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1 ulimit -f 438 &&");
  ASSERT_EQ(reference.status, 1);
  ASSERT_EQ(lines(reference.out).back(),
            "Result file ./output/200003_dailyDischarge.bin cannot be written: File too large");
  for (int ranks : {2, 3}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    TempDir shared;
    generate(shared.path(), args);
    const RunResult run = runIn(
        shared.path(), "sh",
        "ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=1 OMPI_MCA_btl=self,tcp OMPI_MCA_btl_tcp_if_include=lo '" MPIEXEC_EXE
        "' --allow-run-as-root --oversubscribe -np " +
            std::to_string(ranks),
        "-c 'ulimit -f 438 && exec \"" KINFLOW_MPI_EXE "\"'");
    EXPECT_EQ(run.status, 1);
    int planLines = 0;
    EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
    EXPECT_EQ(planLines, 2);
    EXPECT_TRUE(filesIn(shared / "output") == filesIn(single / "output"));
  }
}

// Each rank given a copy of the case of its own (one -C each, chosen by the
// rank's number: mpiexec's "a : b" syntax crashes Open MPI 5.0.7), one copy changed: every rank
// stops before anything is computed from it, or, for a month's forcing, before that month is
// computed, with one line naming the file and the ranks; the months before
// stay complete. Identical copies run as one shared case does.
TEST(MpiRun, RanksGivenDifferentCopiesOfTheCaseStopTogether) {
  const std::string args =
      "--rows 40 --cols 50 --seed 3 --months 3 --forcing-cell 8 --river-cells all";
  // A command line of one kinflow-mpi per rank, each in its own copy: a
  // launcher, written to LAUNCHER, starts each rank's.
  const auto perRank = [](const std::vector<fs::path>& copies,
                          const std::vector<std::string>& options, const fs::path& launcher) {
    std::string script = "case \"$OMPI_COMM_WORLD_RANK\" in\n";
    for (std::size_t r = 0; r < copies.size(); ++r) {
      script += std::to_string(r) + ") exec '" KINFLOW_MPI_EXE "' -C '" + copies[r].string() +
                "' " + options[r] + " ;;\n";
    }
    writeText(launcher, script + "esac\nexit 127\n");
    return "timeout 120 env ASAN_OPTIONS=detect_leaks=0 OMP_NUM_THREADS=1 "
           "OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none '" MPIEXEC_EXE
           "' --allow-run-as-root --oversubscribe -np " +
           std::to_string(copies.size()) + " sh '" + launcher.string() + "'";
  };
  const auto tripleForcing = [](const fs::path& file) {
    std::string bytes = readFile(file);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      float value;
      std::memcpy(&value, bytes.data() + at, 4);
      if (value > 0) value *= 3;
      std::memcpy(bytes.data() + at, &value, 4);
    }
    writeText(file, bytes);
  };
  TempDir reference;
  generate(reference.path(), args);
  ASSERT_EQ(runIn(reference.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1").status, 0);
  const auto results = filesIn(reference / "output");

  struct Difference {
    const char* name;
    std::vector<int> changed;  // the ranks whose copy is changed, of changed.back() + 1 or more
    int ranks;
    std::function<void(const fs::path&)> change;
    std::string changedOption;
    std::string line;
    int monthsKept;              // complete months left in rank 0's copy
    std::string everyRank = "";  // options given to every rank
  };
  const std::string same = "; every rank of the job must read the same case";
  const Difference differences[] = {
      {"identical copies", {}, 3, nullptr, "", "", 3},
      {"a span a month shorter",
       {1},
       2,
       [](const fs::path& dir) { setSpan(dir, 2000, 2000, 1, 2); },
       "",
       "param.dat: rank 1 read other values than rank 0" + same,
       0},
      {"another river list",
       {2},
       3,
       [](const fs::path& dir) {
         const std::string list = readFile(dir / "topoData/riverNumList.dat");
         writeText(dir / "topoData/riverNumList.dat", list.substr(0, list.find('\n') + 1));
       },
       "",
       "riverNumList.dat: rank 2 read other values than rank 0" + same,
       0},
      {"another elevation raster",
       {1, 2},
       3,
       [](const fs::path& dir) {
         std::string dem = readFile(dir / "topoData/modDem.bin");
         dem[0] ^= 1;
         writeText(dir / "topoData/modDem.bin", dem);
       },
       "",
       "./topoData/modDem.bin: ranks 1 and 2 read other values than rank 0" + same,
       0},
      {"three times the second month's runoff",
       {1},
       2,
       [&](const fs::path& dir) { tripleForcing(dir / "input/200002_rain.bin"); },
       "",
       "./input/200002_rain.bin: rank 1 read other values than rank 0" + same,
       1},
      {"a span a month shorter, checked",
       {1},
       2,
       [](const fs::path& dir) { setSpan(dir, 2000, 2000, 1, 2); },
       "",
       "param.dat: rank 1 read other values than rank 0" + same,
       0,
       "--check"},
      {"another scheme",
       {1},
       2,
       nullptr,
       "--scheme nonlinear",
       "The command line: rank 1 was given other options than rank 0 (-C aside); every rank of "
       "the job must be given the same",
       0},
  };
  for (const Difference& d : differences) {
    SCOPED_TRACE(d.name);
    std::vector<std::unique_ptr<TempDir>> copies;
    std::vector<fs::path> paths;
    std::vector<std::string> options;
    for (int r = 0; r < d.ranks; ++r) {
      copies.push_back(std::make_unique<TempDir>());
      generate(copies.back()->path(), args);
      const bool changed = std::find(d.changed.begin(), d.changed.end(), r) != d.changed.end();
      if (changed && d.change) d.change(copies.back()->path());
      paths.push_back(copies.back()->path());
      options.push_back(d.everyRank + " " + (changed ? d.changedOption : ""));
    }
    TempDir launcher;
    const RunResult run = runIn(
        paths[0], "sh", "", "-c \"" + perRank(paths, options, launcher.path() / "ranks.sh") + "\"");
    std::map<std::string, std::string> kept;
    for (const auto& [name, bytes] : results) {
      if (std::stoi(name.substr(4, 2)) <= d.monthsKept) kept[name] = bytes;
    }
    EXPECT_TRUE(filesIn(paths[0] / "output") == kept);
    if (d.line.empty()) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    ASSERT_FALSE(lines(run.out).empty());
    EXPECT_EQ(lines(run.out).back(), d.line) << run.out;
  }
}

// The plan alone, without mpirun: its line, for any number of ranks.
TEST(MpiRun, PlanForManyRanksWithoutRunning) {
  TempDir dir;
  generate(dir.path(), "--rows 40 --cols 50 --seed 3 --forcing-cell 8 --river-cells all");
  const RunResult plan = runIn(dir.path(), KINFLOW_MPI_EXE + std::string("' --plan '64"),
                               "ASAN_OPTIONS=detect_leaks=0");
  ASSERT_EQ(plan.status, 0) << plan.out;
  const std::vector<std::string> out = lines(plan.out);
  ASSERT_FALSE(out.empty());
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2].rfind("MPI: 64 ranks, 75 basins; ", 0), 0u) << out[out.size() - 2];
  EXPECT_NE(out[out.size() - 2].find("; the largest unit bounds the speed-up at "),
            std::string::npos);
  EXPECT_EQ(out.back().rfind("MPI: 4 basins cut at confluences into 95 units, nested 6 deep; a "
                             "month of 31 days takes 37 steps, which bound the speed-up at ",
                             0),
            0u)
      << out.back();
  EXPECT_TRUE(fs::is_empty(dir / "output"));

  // Planned from the network alone, yet input the run refuses is refused
  // with the run's line: a level-order fault, found by the network, and a
  // flow direction without a reach, found by the streaming checks.
  for (const char* raster : {"flowAcc.bin", "flowDir.bin"}) {
    TempDir bad;
    generate(bad.path(), "--rows 40 --cols 50 --seed 3 --forcing-cell 8 --river-cells all");
    fillWith(bad / "topoData" / raster, "\x09");
    const RunResult run = runIn(bad.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1");
    const RunResult planned = runIn(bad.path(), KINFLOW_MPI_EXE + std::string("' --plan '4"),
                                    "ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.status, 1) << raster;
    EXPECT_EQ(planned.status, 1) << raster;
    EXPECT_EQ(lines(planned.out).back(), lines(run.out).back()) << raster;
  }

  // kinflow's own outputs are not taken silently and left unwritten.
  for (const char* option : {"--water-balance", "--gauges' 'g.csv"}) {
    const RunResult refused = runIn(dir.path(), KINFLOW_MPI_EXE + std::string("' '") + option,
                                    "ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(refused.status, 1) << option;
    EXPECT_EQ(
        refused.out,
        "--gauges and --water-balance are not available in kinflow-mpi: run kinflow for them\n");
  }
  EXPECT_TRUE(fs::is_empty(dir / "output"));
}

}  // namespace

namespace {

// A lake, a reservoir, a release store and a point inflow and intake on the
// generated case in `dir`, each on the cell of the given rank by flowAcc
// (largest first) among the simulated river cells; --snap 0 keeps them there.
void writeRegulation(const fs::path& dir, int nRow, int nCol) {
  const std::vector<int> acc = readBinary<int>(dir / "topoData/flowAcc.bin");
  const std::vector<int> river = readBinary<int>(dir / "topoData/riverNum.bin");
  std::vector<std::pair<int, int>> cells;  // (-flowAcc, grid index), row 0 north
  for (int r = 1; r < nRow - 1; ++r) {
    for (int c = 1; c < nCol - 1; ++c) {
      const std::size_t i = static_cast<std::size_t>(nRow - 1 - r) * nCol + c;
      if (acc[i] > 0 && river[i] > 0) cells.emplace_back(-acc[i], r * nCol + c);
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto at = [&](std::size_t k) {
    const int r = cells[k].second / nCol, c = cells[k].second % nCol;
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", 35.0 + (nRow - 1 - r + 0.5) / 120.0,
                  138.0 + (c + 0.5) / 120.0);
    return std::string(text);
  };
  const auto daily = [&](const char* name, const char* column, const char* value) {
    std::string text = std::string("time,") + column + "\n";
    for (int m = 1; m <= 2; ++m) {
      for (int d = 1; d <= (m == 1 ? 31 : 28); ++d) {
        char line[48];
        std::snprintf(line, sizeof line, "2000-%02d-%02d,%s\n", m, d, value);
        text += line;
      }
    }
    writeText(dir / name, text);
  };
  daily("release.csv", "release_m3s", "40");
  daily("inflow.csv", "flow_m3s", "5");
  daily("take.csv", "flow_m3s", "-3");
  writeText(
      dir / "structures.csv",
      "id,name,lat,lon,upstream_km2,kind,area_km2,weir_width_m,weir_coefficient,initial_level_m,"
      "capacity_mcm,conservative_share,normal_share,flood_share,min_outflow_m3s,normal_outflow_m3s,"
      "nondamaging_outflow_m3s,initial_share,release_csv\n"
      "1,Lake A," +
          at(2) +
          ",,lake,4,30,1.7,0.3,,,,,,,,,\n"
          "2,Dam B," +
          at(10) +
          ",,reservoir,,,,,1.5,0.1,0.3,0.9,0.5,2,20,0.5,\n"
          "3,Store C," +
          at(30) +
          ",,release,,,,,0.2,,,,,,,0.5,release.csv\n"
          "4,Lake D," +
          at(80) + ",,lake,1,10,1.7,0.1,,,,,,,,,\n");
  writeText(dir / "points.csv", "name,lat,lon,flow_csv\nTransfer," + at(5) +
                                    ",inflow.csv\nIntake," + at(60) + ",take.csv\n");
}

// Structures sit on units of every rank of a basin cut at confluences: their
// series, the rasters, the states (their storage among them) and the console
// are kinflow's on any rank count, and a continued run is the unbroken one.
TEST(MpiRun, StructuresAreKinflowsForAnyRankCountAndContinue) {
  const char* args = "--rows 40 --cols 50 --seed 3 --months 2 --forcing-cell 8 --river-cells all";
  const std::string options = "--snap 0 --structures structures.csv --point-flows points.csv";
  TempDir single;
  generate(single.path(), args);
  writeRegulation(single.path(), 40, 50);
  fs::create_directories(single / "restart");
  const RunResult reference = runIn(single.path(), KINFLOW_EXE, "OMP_NUM_THREADS=1", options);
  ASSERT_EQ(reference.status, 0) << reference.out;
  const auto expected = filesIn(single / "output");
  const auto states = filesIn(single / "restart");
  ASSERT_EQ(expected.size(), 6u);  // two months of two rasters and the structures' series
  for (const auto& [ranks, threads] : {std::pair{1, 1}, {2, 1}, {3, 2}}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks x " + std::to_string(threads) + " threads");
    TempDir shared;
    generate(shared.path(), args);
    writeRegulation(shared.path(), 40, 50);
    fs::create_directories(shared / "restart");
    const RunResult run = runIn(shared.path(), KINFLOW_MPI_EXE, mpirun(ranks, threads), options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int planLines = 0;
    EXPECT_EQ(withoutPlan(run.out, &planLines), reference.out);
    EXPECT_TRUE(filesIn(shared / "output") == expected);
    EXPECT_TRUE(filesIn(shared / "restart") == states);
  }
  // Month 1, then month 2 continued from its state, on 3 ranks.
  TempDir broken;
  generate(broken.path(), args);
  writeRegulation(broken.path(), 40, 50);
  fs::create_directories(broken / "restart");
  setSpan(broken.path(), 2000, 2000, 1, 1);
  ASSERT_EQ(runIn(broken.path(), KINFLOW_MPI_EXE, mpirun(3, 1), options).status, 0);
  setSpan(broken.path(), 2000, 2000, 2, 2);
  const RunResult second = runIn(broken.path(), KINFLOW_MPI_EXE, mpirun(3, 1), options);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("Continuing from ./restart/200001_state.bin"), std::string::npos);
  EXPECT_TRUE(filesIn(broken / "output") == expected);
  EXPECT_TRUE(filesIn(broken / "restart") == states);
}

}  // namespace
