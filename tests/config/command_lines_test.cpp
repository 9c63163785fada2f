// Every program's command line through its executable: a value that is
// missing and one that is empty (what a script passes for an unset variable)
// are refused alike, in one line, exit status 1, on the stream the program
// says its messages on.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace testing_support;

struct Program {
  const char* exe;
  bool onStandardError;  // kinflow-plot, whose standard output may be a CSV
  const char* env = "";  // variables the program is started with
};

struct EmptyValue {
  Program program;
  std::string before;  // the arguments before the option
  std::string option;
  std::string line;  // the refusal, the last line said
};

std::vector<EmptyValue> cases() {
  std::vector<EmptyValue> all;
  const Program kinflow{KINFLOW_EXE, false};
  for (const auto& [option, line] : std::vector<std::pair<std::string, std::string>>{
           {"--gauges", "Option --gauges needs a file"},
           {"--snap", "Option --snap needs a whole number of cells from 0 to 1000"},
           {"--scheme", "Option --scheme needs linear or nonlinear"},
           {"-C", "Option -C needs a directory"},
           {"--calendar", "Option --calendar needs model or standard"},
           {"--start", "Option --start needs initRunoff or steady"},
           {"--spinup-months",
            "Option --spinup-months needs a whole number of months from 0 to 1200"}}) {
    all.push_back({kinflow, "", option, line});
  }
#ifdef KINFLOW_MPI_EXE
  // OpenMPI keeps allocations until exit, from plugins it has unloaded by
  // then, which the leak checker of the sanitizer build cannot tell from
  // kinflow's: leaks are checked by kinflow's own runs.
  const Program mpi{KINFLOW_MPI_EXE, false, "ASAN_OPTIONS=detect_leaks=0"};
  all.push_back({mpi, "", "--plan", "Option --plan needs a number of ranks from 1 to 1000000"});
  all.push_back({mpi, "", "--scheme", "Option --scheme needs linear or nonlinear"});
#endif
#ifdef KINFLOW_PREPARE_EXE
  const Program prepare{KINFLOW_PREPARE_EXE, false};
  all.push_back({prepare, "--out case", "--dem", "kinflow-prepare: Option --dem needs a file"});
  all.push_back(
      {prepare, "--dem dem.tif", "--out", "kinflow-prepare: Option --out needs a directory"});
  all.push_back({prepare, "--dem dem.tif --out case", "--outlet",
                 "kinflow-prepare: Option --outlet needs LAT,LON in degrees"});
  all.push_back({prepare, "--dem dem.tif --out case", "--rivers",
                 "kinflow-prepare: Option --rivers needs all or largest:N with N at least 1"});
#endif
#ifdef KINFLOW_GENCASE_EXE
  const Program gencase{KINFLOW_GENCASE_EXE, false};
  all.push_back(
      {gencase, "", "--out", "kinflow-gencase: Option --out needs a directory (see --help)"});
  all.push_back({gencase, "--out case", "--relief",
                 "kinflow-gencase: Option --relief needs tilted or dome (see --help)"});
#endif
#ifdef KINFLOW_FORCING_EXE
  const Program forcing{KINFLOW_FORCING_EXE, false};
  all.push_back(
      {forcing, "a.nc", "--case", "kinflow-forcing: Option --case needs a directory (see --help)"});
  all.push_back({forcing, "--case case a.nc", "--units",
                 "kinflow-forcing: Option --units needs a unit (see --help)"});
  all.push_back(
      {forcing, "--case case --var ro a.nc", "--fill-gaps",
       "kinflow-forcing: Option --fill-gaps needs a whole number of hours from 1 to 672 (see --help)"});
#endif
#ifdef KINFLOW_EXPORT_EXE
  const Program exporter{KINFLOW_EXPORT_EXE, false};
  all.push_back(
      {exporter, "", "--months",
       "kinflow-export: Option --months needs FROM..TO, two months YYYYMM (or YYYY-MM), the first not "
       "after the second (see --help)"});
  all.push_back({exporter, "", "--geotiff",
                 "kinflow-export: Option --geotiff needs a month YYYYMM or YYYY-MM (see --help)"});
  all.push_back(
      {exporter, "", "--gauges", "kinflow-export: Option --gauges needs a file (see --help)"});
  all.push_back(
      {exporter, "", "--output", "kinflow-export: Option --output needs a file (see --help)"});
  all.push_back({exporter, "", "-C", "kinflow-export: Option -C needs a directory (see --help)"});
#endif
#ifdef KINFLOW_PLOT_EXE
  const Program plot{KINFLOW_PLOT_EXE, true};
  all.push_back(
      {plot, "gauges", "--observed", "kinflow-plot: Option --observed needs a file (see --help)"});
  all.push_back(
      {plot, "gauges", "--gauges", "kinflow-plot: Option --gauges needs a file (see --help)"});
  all.push_back({plot, "hydrograph --cell 1 1", "--png",
                 "kinflow-plot: Option --png needs a file (see --help)"});
  all.push_back(
      {plot, "map 200101", "--png", "kinflow-plot: Option --png needs a file (see --help)"});
  // -C is read as everywhere, before the command or after it.
  all.push_back(
      {plot, "map 200101", "-C", "kinflow-plot: Option -C needs a directory (see --help)"});
  all.push_back({plot, "", "-C", "kinflow-plot: Option -C needs a directory (see --help)"});
#endif
  return all;
}

TEST(CommandLines, AnEmptyValueIsRefusedAsAMissingOne) {
  TempDir dir;  // no case: the command line is refused before any file is read
  for (const EmptyValue& c : cases()) {
    for (const std::string& value : {std::string(" ''"), std::string(" \"\""), std::string()}) {
      const std::string args = c.before + " " + c.option + value;
      SCOPED_TRACE(std::string(c.program.exe) + " " + args);
      const RunResult run = runIn(dir.path(), c.program.exe, c.program.env, args);
      EXPECT_EQ(run.status, 1);
      const std::string& said = c.program.onStandardError ? run.err : run.out;
      const std::string& other = c.program.onStandardError ? run.out : run.err;
      ASSERT_FALSE(said.empty());
      EXPECT_EQ(lines(said).back(), c.line);
      EXPECT_EQ(other, "");
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An unknown option: one line too, the same words in every program.
TEST(CommandLines, AnUnknownOptionIsNamed) {
  struct Case {
    Program program;
    std::string args, line;
  };
  std::vector<Case> all = {{{KINFLOW_EXE, false}, "--bogus", "Unknown option --bogus"}};
#ifdef KINFLOW_GENCASE_EXE
  all.push_back({{KINFLOW_GENCASE_EXE, false},
                 "--bogus 1",
                 "kinflow-gencase: Unknown option --bogus (see --help)"});
#endif
#ifdef KINFLOW_FORCING_EXE
  all.push_back({{KINFLOW_FORCING_EXE, false},
                 "--bogus",
                 "kinflow-forcing: Unknown option --bogus (see --help)"});
#endif
#ifdef KINFLOW_EXPORT_EXE
  all.push_back({{KINFLOW_EXPORT_EXE, false},
                 "--bogus",
                 "kinflow-export: Unknown option --bogus (see --help)"});
#endif
#ifdef KINFLOW_PREPARE_EXE
  all.push_back(
      {{KINFLOW_PREPARE_EXE, false}, "--bogus", "kinflow-prepare: Unknown option --bogus"});
#endif
  TempDir dir;
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.program.exe) + " " + c.args);
    const RunResult run = runIn(dir.path(), c.program.exe, "", c.args);
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(lines(run.out).back(), c.line);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
