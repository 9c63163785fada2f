// kinflow's options, each through the executable: help and version, the case
// directory, refused options, progress on standard error and the check mode.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "run/progress.h"
#include "model/calendar.h"
#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

// Runs kinflow in `dir` with the arguments, as given to a shell.
RunResult runKinflow(const fs::path& dir, const std::string& args, const std::string& env = "") {
  // The capture files sit inside the case directory and are removed before returning. That keeps
  // them out of filesUnder snapshots taken afterwards.
  const fs::path out = dir / ".stdout";
  const fs::path err = dir / ".stderr";
  // KINFLOW_EXE is a string literal joined by adjacency. The env text comes right before the
  // quoted executable, so the shell takes it as variable assignments for that command only.
  // Standard input comes from /dev/null, and output and error go to files.
  const std::string command = "cd '" + dir.string() + "' && " + env + " '" KINFLOW_EXE "' " + args +
                              " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int raw = std::system(command.c_str());
  // A run killed by a signal gets status -1; otherwise the status is the exit code.
  RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
  fs::remove(out);
  fs::remove(err);
  return result;
}

// Every file under dir with its bytes, the run's own capture files aside.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // A link is not followed: it may loop.
    if (entry.is_symlink()) continue;
    // Keys are relative to dir, so snapshots of two different directories can be compared
    // directly.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = readFile(entry);
  }
  return files;
}

std::vector<std::string> resultFiles(const TinyCase& k) {
  std::vector<std::string> names;
  for (const auto& [year, month] : k.months()) {
    char name[64];
    for (const char* kind : {"dailyDischarge", "maxDischargeInDay"}) {
      // This gives, for example, output/200011_dailyDischarge.bin: a four-digit year and a
      // two-digit month.
      std::snprintf(name, sizeof name, "output/%04d%02d_%s.bin", year, month, kind);
      names.push_back(name);
    }
  }
  return names;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutACase) {
  TempDir dir;  // empty: no param.dat
  // Help wins even next to --check or a -C naming a directory that does not exist.
  for (const char* args : {"--help", "-h", "--check --help", "-C nowhere --help"}) {
    const RunResult run = runKinflow(dir.path(), args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(lines(run.out).front(), "Usage: kinflow [options]") << args;
    EXPECT_EQ(run.err, "") << args;
  }
  const RunResult version = runKinflow(dir.path(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("kinflow [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  // Help and version write nothing into the directory.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CommandLine, RefusesWhatItDoesNotKnowWithTheUsage) {
  struct Case {
    std::string args;
    std::string lastLine;
  };
  // Each case exits with 1. The usage comes first and the reason last, all on standard output,
  // with nothing on standard error.
  const Case cases[] = {
      {"--bogus", "Unknown option --bogus"},
      {"-x", "Unknown option -x"},
      {"--check=yes", "Unknown option --check=yes"},
      {"param.dat", "Unexpected argument param.dat: kinflow takes only options"},
      {"-C", "Option -C needs a directory"},
      {"-C ''", "Option -C needs a directory"},
  };
  TempDir dir;
  TinyCase::chain().write(dir.path());
  for (const Case& k : cases) {
    const RunResult run = runKinflow(dir.path(), k.args);
    EXPECT_EQ(run.status, 1) << k.args;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 2u) << k.args;
    EXPECT_EQ(out.front(), "Usage: kinflow [options]") << k.args;
    EXPECT_EQ(out.back(), k.lastLine) << k.args;
    EXPECT_EQ(run.err, "") << k.args;
  }
  // The chain case starts in 2000/11, so this file's absence shows that no month was computed.
  EXPECT_FALSE(fs::exists(dir / "output/200011_dailyDischarge.bin"));
}

// -C DIR is the same run as one started inside DIR, console and bytes.
TEST(CommandLine, CaseDirectory) {
  TempDir inside, outside;
  const TinyCase k = TinyCase::chain();
  // Writing the case twice gives each run its own outputs, so the bytes can be compared
  // afterwards.
  k.write(inside / "case");
  k.write(outside / "case");
  const RunResult there = runKinflow(inside / "case", "");
  const RunResult fromAbove = runKinflow(outside.path(), "-C case");
  ASSERT_EQ(there.status, 0) << there.out;
  EXPECT_EQ(fromAbove.status, 0);
  EXPECT_EQ(fromAbove.out, there.out);
  EXPECT_EQ(fromAbove.err, "");
  for (const std::string& name : resultFiles(k)) {
    EXPECT_EQ(readFile(outside / "case" / name), readFile(inside / "case" / name)) << name;
  }
  // The option and its directory may also be joined in one word.
  EXPECT_EQ(runKinflow(outside.path(), "-Ccase").out, there.out);

  const RunResult missing = runKinflow(outside.path(), "-C nowhere");
  EXPECT_EQ(missing.status, 1);
  // The refusal ends with the system's reason for the failed change of directory.
  EXPECT_EQ(missing.out, "Case directory nowhere cannot be entered: No such file or directory\n");
}

// Progress goes to standard error only: standard output and the results are
// those of a plain run whatever the progress options.
TEST(Progress, StandardOutputAndResultsDoNotChange) {
  TinyCase k = TinyCase::chain();
  // The span runs from 2000/11 to 2001/2, four months.
  k.endYear = 2001;
  k.endMonth = 2;
  TempDir plainDir;
  k.write(plainDir.path());
  const RunResult plain = runKinflow(plainDir.path(), "");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  const std::map<std::string, std::string> plainFiles = filesUnder(plainDir.path());

  for (const char* args : {"--progress", "--no-progress", "--progress --no-progress"}) {
    TempDir dir;
    k.write(dir.path());
    const RunResult run = runKinflow(dir.path(), args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out, plain.out) << args;
    EXPECT_EQ(filesUnder(dir.path()), plainFiles) << args;
    // Only --progress alone writes to standard error. Where --no-progress is given, even after
    // --progress, standard error stays empty.
    if (args != std::string("--progress")) {
      EXPECT_EQ(run.err, "") << args;
    }
  }
}

// Forced into a file, progress is one line per day of the span, then the
// summary.
TEST(Progress, ForcedIntoAFileIsOneLinePerDay) {
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  // Together that is 120 days, so there are 121 lines with the summary.
  k.endMonth = 2;  // 30 + 31 + 31 + 28 days
  TempDir dir;
  k.write(dir.path());
  const RunResult run = runKinflow(dir.path(), "--progress");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> err = lines(run.err);
  ASSERT_EQ(err.size(), 120u + 1u) << run.err;
  // Standard error is a file here, so each day gets its own line and no carriage return is used.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);

  const std::regex day(
      "([0-9]+/[0-9]+) day ([0-9]+) of ([0-9]+), ([0-9.]+)% of the span, elapsed [0-9]+:[0-9]{2}:"
      "[0-9]{2}, remaining [0-9]+:[0-9]{2}:[0-9]{2}");
  int index = 0;
  for (const auto& [year, month] : k.months()) {
    for (int d = 1; d <= dayMonth[month - 1]; ++d, ++index) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(err[index], m, day)) << err[index];
      EXPECT_EQ(m[1].str(), std::to_string(year) + "/" + std::to_string(month));
      EXPECT_EQ(std::stoi(m[2].str()), d);
      EXPECT_EQ(std::stoi(m[3].str()), dayMonth[month - 1]);
      char share[16];
      // The share counts days done over the whole span. The last day of November is 30 / 120,
      // printed as 25.0.
      std::snprintf(share, sizeof share, "%.1f", 100.0 * (index + 1) / 120.0);
      EXPECT_EQ(m[4].str(), share) << err[index];
    }
  }
  // Two simulated cells, 6 sub-steps, 4 space steps, 24 hours, 120 days.
  EXPECT_TRUE(std::regex_match(
      err.back(), std::regex("4 months, 138240 node updates in [0-9.]+ s: [0-9.e+]+ node updates "
                             "per second; peak memory [0-9.]+ MB")))
      << err.back();
}

// On a terminal the line is redrawn in place and wiped before the month's
// messages follow on standard output.
TEST(Progress, RedrawnInPlaceOnATerminal) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // Redraw mode is forced onto a temporary file over a span of 59 days.
    Progress progress(Progress::Mode::Redraw, 31 + 28, out);
    progress.startMonth(2001, 1);
    for (int d = 1; d <= 31; ++d) progress.dayDone(d);
    progress.startMonth(2001, 2);
    for (int d = 1; d <= 28; ++d) progress.dayDone(d);
    progress.finish(1000);
  }
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);

  const std::vector<std::string> all = lines(text);
  // Redrawing uses carriage returns only, so no day line ever ends with a newline.
  ASSERT_EQ(all.size(), 1u) << text;  // only the summary ends a line
  // Starting a month draws day 0 before any day is done.
  EXPECT_NE(text.find("\r2001/1 day 0 of 31, 0.0% of the span"), std::string::npos) << text;
  // January's 31 days of the 59-day span are 52.54%, printed as 52.5.
  EXPECT_NE(text.find("\r2001/1 day 31 of 31, 52.5% of the span"), std::string::npos) << text;
  EXPECT_NE(text.find("\r2001/2 day 28 of 28, 100.0% of the span"), std::string::npos) << text;
  // The last drawn line is wiped: carriage return, spaces, carriage return.
  const std::size_t summary = text.rfind("2 months, 1000 node updates in ");
  ASSERT_NE(summary, std::string::npos) << text;
  ASSERT_GT(summary, 0u);
  EXPECT_EQ(text[summary - 1], '\r');
  // Everything between the carriage return before the wipe and the one just before the summary
  // must be spaces.
  EXPECT_EQ(text.find_first_not_of(' ', text.rfind('\r', summary - 2) + 1), summary - 1);
}

// The real terminal path: standard error on a pseudo-terminal (script(1)),
// standard output into a file.
TEST(Progress, OnATerminalTheLineIsRedrawnInPlace) {
  // Without script(1) there is no way to give standard error a pseudo-terminal, so the test is
  // skipped.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const TinyCase k = TinyCase::chain();
  TempDir plainDir;
  k.write(plainDir.path());
  const RunResult plain = runKinflow(plainDir.path(), "");
  ASSERT_EQ(plain.status, 0);

  // With no option, a terminal on standard error gives the redrawn line. --no-progress must
  // silence it even there.
  for (const std::string args : {"", "--no-progress"}) {
    TempDir dir;
    k.write(dir.path());
    // Inside script only the inner command's standard output is sent to .stdout. Standard error
    // reaches the pseudo-terminal, whose transcript script writes to .terminal.
    const std::string command = "cd '" + dir.path().string() +
                                "' && script -qec \"'" KINFLOW_EXE "' " + args +
                                " >.stdout\" .terminal </dev/null >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
    const std::string terminal = readFile(dir / ".terminal");
    EXPECT_EQ(readFile(dir / ".stdout"), plain.out) << args;
    EXPECT_EQ(readFile(dir / "output/200011_dailyDischarge.bin"),
              readFile(plainDir / "output/200011_dailyDischarge.bin"));
    if (args.empty()) {
      EXPECT_NE(terminal.find("\r2000/11 day 0 of 30, 0.0% of the span, elapsed "),
                std::string::npos)
          << terminal;
      EXPECT_NE(terminal.find("\r2000/11 day 30 of 30, 100.0% of the span, elapsed "),
                std::string::npos)
          << terminal;
      // One month of the chain is a quarter of the four-month 138240, that is 34560 node updates.
      EXPECT_NE(terminal.find("1 month, 34560 node updates in "), std::string::npos) << terminal;
    } else {
      EXPECT_EQ(terminal.find(" of the span"), std::string::npos) << terminal;
      EXPECT_EQ(terminal.find("node updates"), std::string::npos) << terminal;
    }
  }
}

TEST(Progress, ModeAndSpan) {
  using Mode = Progress::Mode;
  // Traced through the cases: with the second flag set the mode is Off even with the third.
  // Otherwise the third flag gives Redraw, and without it the first flag picks Lines over Off.
  EXPECT_EQ(progressMode(false, false, true), Mode::Redraw);
  EXPECT_EQ(progressMode(false, false, false), Mode::Off);
  EXPECT_EQ(progressMode(true, false, false), Mode::Lines);
  EXPECT_EQ(progressMode(true, false, true), Mode::Redraw);
  EXPECT_EQ(progressMode(false, true, true), Mode::Off);
  // 2003 is not a leap year, so the whole year is 365 days.
  EXPECT_EQ(spanDays(2000, 11, 2001, 2), 30 + 31 + 31 + 28);
  EXPECT_EQ(spanDays(2003, 1, 2003, 12), 365);
  EXPECT_EQ(clockText(3723.4), "1:02:03");
  // 59.6 s shows as 0:01:00, so seconds are rounded rather than cut off.
  EXPECT_EQ(clockText(59.6), "0:01:00");
}

// --check reads everything a run reads and says whether the case can run;
// it computes nothing and writes nothing.
TEST(Check, GoodCaseIsSummarisedAndLeftAsItWas) {
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  k.endMonth = 2;
  TempDir dir;
  k.write(dir.path());
  // The restart directory exists but is empty. It must stay empty after the check, since a check
  // saves no state.
  fs::create_directories(dir / "restart");
  const auto before = filesUnder(dir.path());
  const RunResult check = runKinflow(dir.path(), "--check");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.err, "");
  const std::vector<std::string> out = lines(check.out);
  // Only the last twelve lines are compared; anything the check prints before them is left free.
  const std::vector<std::string> summary(out.end() - std::min<std::size_t>(out.size(), 12),
                                         out.end());
  EXPECT_EQ(summary,
            (std::vector<std::string>{
                "Starting from the initial state: there is no ./restart/200010_state.bin",
                "Check of the case:",
                "  Grid : 3 rows x 4 columns, cells of 30 arc-seconds, south-west corner "
                "35.000000, 138.000000",
                "  Routed cells : 2, selected by the river list : 2, simulated : 2",
                "  Levels : 3  Basins : 1",
                "  Forcing grid : 1 rows x 1 columns, covers 2 of 2 routed cells (100.0%)",
                "  Forcing cells with data at day 1, hour 0 of 2000/11 : 1 of 1",
                "  Span : 2000/11 to 2001/2, 4 months",
                "  Forcing files : 4 of 4 found and of the grid's size",
                // 0.5 + 0.25 x (hour number mod 7) mm/hr over 720 hours.
                "  Runoff of 2000/11 over the simulated cells : 900.25 mm, largest hourly "
                "rate 2 mm/hr",
                "  Largest basin : outlet at row 1, column 2, 2 cells, 1.40759 km2; outlet "
                "discharge 0.195498 m3/s at the start (initRunoff 0.5 mm/hr), mean inflow of "
                "the first month 0.488881 m3/s",
                "The case is ready to run."}));
  EXPECT_EQ(filesUnder(dir.path()), before);
  EXPECT_TRUE(fs::is_empty(dir / "restart"));
}

// Each kind of input a run refuses is refused by the check with the run's
// own line, nothing computed and nothing written.
TEST(Check, RefusesWhatTheRunRefuses) {
  struct Case {
    std::string what;
    std::function<void(TinyCase&)> change;
    std::function<void(const fs::path&)> afterWrite;
    std::string lastLine;
  };
  // The two no-op lambdas fill the slot a case does not use: the change is applied before writing,
  // the afterWrite once the files exist.
  const auto none = [](TinyCase&) {};
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"missing parameters", none, [](const fs::path& d) { fs::remove(d / "param.dat"); },
       "param.dat cannot open."},
      {"bad parameter", [](TinyCase& k) { k.timeStep = 0; }, nothing,
       "param.dat: timeStep must be greater than 0 (got 0)"},
      {"missing river list", none,
       [](const fs::path& d) { fs::remove(d / "topoData/riverNumList.dat"); },
       "riverNumList.dat cannot open."},
      {"short raster", none,
       [](const fs::path& d) { fs::resize_file(d / "topoData/modDem.bin", 44); },
       "./topoData/modDem.bin: expected 48 bytes (3 x 4 values of 4 bytes), found 44"},
      {"direction code 9", [](TinyCase& k) { k.flowDir[6] = 9; }, nothing,
       "flowDir.bin: the river cell at row 1, column 2 has flow direction 9; expected 0 to 8"},
      {"accumulation not growing", [](TinyCase& k) { k.flowAcc[6] = 1; }, nothing,
       "flowAcc.bin: flow accumulation must grow downstream, but the cell at row 1, column 1 "
       "(flowAcc 1) drains into the cell at row 1, column 2 (flowAcc 1)"},
      {"no output directory", none, [](const fs::path& d) { fs::remove(d / "output"); },
       "./output is not a writable directory: create it before the run"},
      {"restart not a directory", none,
       [](const fs::path& d) { writeText(d / "restart", "a file\n"); },
       "./restart is not a writable directory: make it one, or remove it to run without warm "
       "starts"},
      {"restart a link to nothing", none,
       [](const fs::path& d) { fs::create_symlink("gone", d / "restart"); },
       "./restart is not a writable directory: make it one, or remove it to run without warm "
       "starts"},
      {"output a link loop", none,
       [](const fs::path& d) {
         fs::remove(d / "output");
         // A link named output that points at itself is a loop, so the directory can never be
         // reached.
         fs::create_symlink("output", d / "output");
       },
       "./output is not a writable directory: create it before the run"},
      {"run records not a directory", none,
       [](const fs::path& d) { writeText(d / "runRecords", "a file\n"); },
       "./runRecords is not a writable directory: make it one, or remove it for the run to create it"},
      {"run records a link loop", none,
       [](const fs::path& d) { fs::create_symlink("runRecords", d / "runRecords"); },
       "./runRecords is not a writable directory: make it one, or remove it for the run to create it"},
      {"no forcing data",
       [](TinyCase& k) { k.rate = [](int, int, int, int, int, int) { return -1000.0f; }; }, nothing,
       "./input/200011_rain.bin: no forcing cell has data (a value of -999 or more) at day 1, "
       "hour 0, so 2 river cells have no source of runoff"},
      {"missing forcing", none, [](const fs::path& d) { fs::remove(d / "input/200012_rain.bin"); },
       "1 of 3 forcing files cannot be used: the case cannot run"},
      {"short forcing", none,
       [](const fs::path& d) { fs::resize_file(d / "input/200101_rain.bin", 100); },
       "1 of 3 forcing files cannot be used: the case cannot run"},
      {"longer forcing", none,
       [](const fs::path& d) { fs::resize_file(d / "input/200101_rain.bin", 2980); },
       "1 of 3 forcing files cannot be used: the case cannot run"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase tiny = TinyCase::chain();
    // The span ends in 2001/1, so there are three forcing files. The January file should hold 31 x
    // 24 x 4 = 2976 bytes, which is why 100 and 2980 are both refused.
    tiny.endYear = 2001;
    tiny.endMonth = 1;
    k.change(tiny);
    tiny.write(dir.path());
    k.afterWrite(dir.path());
    // The snapshot is taken after every change, so any file created or altered by the check shows
    // up as a difference.
    const auto before = filesUnder(dir.path());
    const RunResult check = runKinflow(dir.path(), "--check");
    EXPECT_EQ(check.status, 1) << k.what;
    const std::vector<std::string> out = lines(check.out);
    ASSERT_FALSE(out.empty()) << k.what;
    EXPECT_EQ(out.back(), k.lastLine) << k.what;
    // The check must never reach the computing stage.
    EXPECT_EQ(check.out.find("... calculating"), std::string::npos) << k.what;
    EXPECT_EQ(filesUnder(dir.path()), before) << k.what;
  }
}

// Every month's file is looked at: each one that cannot be used has its own
// line, before the summary that counts them.
TEST(Check, NamesEveryForcingFileThatCannotBeUsed) {
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  k.endMonth = 2;
  TempDir dir;
  k.write(dir.path());
  // One value too many is a file on another grid, or more than the month.
  fs::resize_file(dir / "input/200011_rain.bin", 2884);
  fs::remove(dir / "input/200012_rain.bin");
  fs::resize_file(dir / "input/200102_rain.bin", 2687);
  const RunResult check = runKinflow(dir.path(), "--check");
  EXPECT_EQ(check.status, 1);
  const std::string& out = check.out;
  const std::string longer =
      "./input/200011_rain.bin: expected 2880 bytes (30 days x 24 hours x 1 x 1 values of 4 "
      "bytes), found 2884";
  // The three refusals come in month order and directly before the summary.
  EXPECT_NE(
      out.find(longer + "\n"
                        "./input/200012_rain.bin: ROF file cannot open.\n"
                        "./input/200102_rain.bin: expected 2688 bytes (28 days x 24 hours x 1 x 1 "
                        "values of 4 bytes), found 2687\n"
                        "Check of the case:\n"),
      std::string::npos)
      << out;
  // Only January's file is usable, one of the four months.
  EXPECT_NE(out.find("  Forcing files : 1 of 4 found and of the grid's size\n"
                     "3 of 4 forcing files cannot be used: the case cannot run\n"),
            std::string::npos)
      << out;
  // The run refuses the first of them before anything is computed.
  const RunResult run = runKinflow(dir.path(), "");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> said = lines(run.out);
  ASSERT_GE(said.size(), 2u);
  // The run names the first bad file on one line and gives its reason on the next, then stops. The
  // output directory therefore stays empty.
  EXPECT_EQ(said[said.size() - 2], "./input/200011_rain.bin");
  EXPECT_EQ(said.back(), longer);
  EXPECT_TRUE(fs::is_empty(dir / "output"));
}

}  // namespace
