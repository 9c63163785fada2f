// Warm starts through the executable: a run continued from a saved month
// writes the bytes of an unbroken run; states that do not fit are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "io/restart_state.h"
#include "model/calendar.h"
#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

struct Month {
  int year, month;
};

Month next(Month m) { return m.month == 12 ? Month{m.year + 1, 1} : Month{m.year, m.month + 1}; }

std::string yyyymm(Month m) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d", m.year, m.month);
  return text;
}

std::string stateFile(Month m) { return "restart/" + yyyymm(m) + "_state.bin"; }

// Writes the case for the span first..last into dir, with ./restart, and runs it.
RunResult runSpan(TinyCase k, const fs::path& dir, Month first, Month last, int threads = 1,
                  const std::string& args = "") {
  k.startYear = first.year;
  k.startMonth = first.month;
  k.endYear = last.year;
  k.endMonth = last.month;
  k.write(dir);
  fs::create_directories(dir / "restart");
  return runIn(dir, KINFLOW_EXE, "OMP_NUM_THREADS=" + std::to_string(threads), args);
}

// Name and contents of every file in a folder.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
  }
  return files;
}

std::string calculating(Month m) {
  return std::to_string(m.year) + "/" + std::to_string(m.month) + " ... calculating";
}

// The console lines of one month.
std::vector<std::string> consoleOf(const RunResult& run, Month m) {
  const std::vector<std::string> all = lines(run.out);
  const auto first = std::find(all.begin(), all.end(), calculating(m));
  return {first, std::find(first, all.end(), calculating(next(m)))};
}

// Both result files of a month.
std::string resultsOf(const fs::path& dir, Month m) {
  return readFile(dir / ("output/" + yyyymm(m) + "_dailyDischarge.bin")) + "|" +
         readFile(dir / ("output/" + yyyymm(m) + "_maxDischargeInDay.bin"));
}

// The chain with one forcing cell over each of its two river cells. In the
// first month of a run the one over (1,2) has no data at day 1, hour 0, so
// both cells take the one over (1,1); mapping again in a later month would
// give (1,2) its own. Rates differ by forcing cell, month and hour. The last
// hour of each month is slightly negative: the step reads the hour before only
// for the negative-inflow line, so that line is what shows the carried last
// day.
TinyCase twoForcingCells(Month firstOfRun) {
  TinyCase k = TinyCase::chain();
  k.inCol = 2;
  k.lonRes = "0.008333333";
  k.inLon0 = "138.0125";
  k.rate = [firstOfRun](int year, int month, int d, int h, int, int c) {
    if (c == 1 && d == 1 && h == 0 && year == firstOfRun.year && month == firstOfRun.month) {
      return -9999.0f;
    }
    if (c == 0 && d == dayMonth[month - 1] && h == 23) return -0.01f;
    return 0.5f + 0.25f * ((d * 24 + h) % 7) + 0.4f * c + 0.1f * month;
  };
  return k;
}

// Rows of rivers draining east over a 2 x 2 forcing grid: every level spans
// many grid rows, so two threads share each level.
TinyCase riverRows() { return TinyCase::riverRows(8, 10, "0.04"); }

// Months 1-3 in one go; month 1, then 2-3 from its state; and 1, 2, 3 one
// at a time. Months 2 and 3 and the last state are the same bytes each way.
TEST(WarmStart, ContinuedRunsWriteTheBytesOfAnUnbrokenRun) {
  struct Case {
    std::string what;
    Month first;
    TinyCase k;
  };
  const Case cases[] = {
      {"chain, across a year end", {2000, 12}, twoForcingCells({2000, 12})},
      {"chain, February into March", {2001, 1}, twoForcingCells({2001, 1})},
      {"river rows, across a year end", {2000, 11}, riverRows()},
      {"river rows, February into March", {2001, 2}, riverRows()},
  };
  for (const Case& c : cases) {
    const Month m1 = c.first, m2 = next(m1), m3 = next(m2);
    std::string oneThread;
    for (int threads : {1, 2}) {
      const std::string what = c.what + ", " + std::to_string(threads) + " threads";
      TempDir unbroken, once, monthly;
      const RunResult whole = runSpan(c.k, unbroken.path(), m1, m3, threads);
      ASSERT_EQ(whole.status, 0) << what;

      ASSERT_EQ(runSpan(c.k, once.path(), m1, m1, threads).status, 0) << what;
      const RunResult continued = runSpan(c.k, once.path(), m2, m3, threads);
      ASSERT_EQ(continued.status, 0) << what << "\n" << continued.out;

      for (Month m : {m1, m2, m3}) {
        const RunResult single = runSpan(c.k, monthly.path(), m, m, threads);
        ASSERT_EQ(single.status, 0) << what;
        if (m.month != m1.month) {
          EXPECT_EQ(consoleOf(single, m), consoleOf(whole, m)) << what << ", month " << m.month;
        }
      }

      for (Month m : {m2, m3}) {
        const std::string expected = resultsOf(unbroken.path(), m);
        EXPECT_EQ(resultsOf(once.path(), m), expected) << what << ", month " << m.month;
        EXPECT_EQ(resultsOf(monthly.path(), m), expected) << what << ", month " << m.month;
        // Same lines too: the negative-inflow line reads the carried last day.
        EXPECT_EQ(consoleOf(continued, m), consoleOf(whole, m)) << what << ", month " << m.month;
      }
      const std::string lastState = readFile(unbroken / stateFile(m3));
      EXPECT_EQ(readFile(once / stateFile(m3)), lastState) << what;
      EXPECT_EQ(readFile(monthly / stateFile(m3)), lastState) << what;
      if (threads == 1) oneThread = lastState + resultsOf(once.path(), m3);
      EXPECT_EQ(lastState + resultsOf(once.path(), m3), oneThread) << what;
    }
  }
}

// What a continuation guards against: the same case started afresh in
// month 2 maps (1,2) to its own forcing cell and begins from the initial
// profiles, and its results differ.
TEST(WarmStart, AFreshStartInMonthTwoDiffers) {
  const TinyCase k = twoForcingCells({2000, 12});
  TempDir unbroken, fresh;
  ASSERT_EQ(runSpan(k, unbroken.path(), {2000, 12}, {2001, 1}).status, 0);
  ASSERT_EQ(runSpan(k, fresh.path(), {2001, 1}, {2001, 1}).status, 0);
  EXPECT_NE(resultsOf(fresh.path(), {2001, 1}), resultsOf(unbroken.path(), {2001, 1}));
}

TEST(WarmStart, ConsoleLines) {
  TempDir plain, saved;
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  k.endMonth = 1;
  k.write(plain.path());
  const RunResult without = runIn(plain.path(), KINFLOW_EXE);
  ASSERT_EQ(without.status, 0);
  EXPECT_FALSE(fs::exists(plain / "restart"));

  // With ./restart: the same lines and files, and one line per state.
  const RunResult with = runSpan(k, saved.path(), {2000, 11}, {2001, 1});
  ASSERT_EQ(with.status, 0);
  std::vector<std::string> expected;
  for (const std::string& line : lines(without.out)) {
    if (line == "2000/11 ... calculating") {
      expected.push_back("Starting from the initial state: there is no ./restart/200010_state.bin");
    }
    expected.push_back(line);
    if (line.size() > 4 && line.compare(line.size() - 4, 4, ".bin") == 0 &&
        line.find("maxDischargeInDay") != std::string::npos) {
      expected.push_back("Restart state written: ./restart/" + line.substr(10, 6) + "_state.bin");
    }
  }
  EXPECT_EQ(lines(with.out), expected);
  for (Month m : {Month{2000, 11}, Month{2000, 12}, Month{2001, 1}}) {
    EXPECT_EQ(resultsOf(saved.path(), m), resultsOf(plain.path(), m));
  }

  const RunResult continued = runSpan(k, saved.path(), {2001, 2}, {2001, 2});
  ASSERT_EQ(continued.status, 0);
  const std::vector<std::string> out = lines(continued.out);
  const auto start = std::find(out.begin(), out.end(), "Total simulation time is 1 months.");
  ASSERT_NE(start, out.end()) << continued.out;
  EXPECT_EQ(
      std::vector<std::string>(start, out.end()),
      (std::vector<std::string>{
          "Total simulation time is 1 months.", "", "Continuing from ./restart/200101_state.bin",
          "2001/2 ... calculating", "Read data", "./input/200102_rain.bin", "Finished",
          " ./output/200102_dailyDischarge.bin", " ./output/200102_maxDischargeInDay.bin",
          "Restart state written: ./restart/200102_state.bin"}));
}

// The documented layout, read back from a state of the chain.
TEST(WarmStart, LayoutOfAState) {
  TempDir dir;
  TinyCase k = twoForcingCells({2000, 11});
  ASSERT_EQ(runSpan(k, dir.path(), {2000, 11}, {2000, 11}).status, 0);
  const std::string bytes = readFile(dir / "restart/200011_state.bin");
  // Header, two river cells of 2 ints and 5 doubles, two forcing cells of 24 floats.
  ASSERT_EQ(bytes.size(), 64u + 2 * (8 + 5 * 8) + 2 * 24 * 4);
  EXPECT_FALSE(fs::exists(dir / "restart/.200011_state.bin.tmp"));

  StateHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  EXPECT_EQ(std::string(h.magic), "KFSTATE");
  EXPECT_EQ(h.version, 1u);
  EXPECT_EQ(h.scheme, 0u);  // linear
  EXPECT_EQ(h.year, 2000);
  EXPECT_EQ(h.month, 11);
  EXPECT_EQ(h.nRow, 3);
  EXPECT_EQ(h.nCol, 4);
  EXPECT_EQ(h.inRow, 1);
  EXPECT_EQ(h.inCol, 2);
  EXPECT_EQ(h.spaceSteps, 4);
  EXPECT_EQ(h.routedCells, 2u);

  // The case checksum is FNV-1a over the raster files and the selected rivers.
  std::uint64_t hash = fnv1a64(nullptr, 0);
  for (const char* raster : {"modDem", "flowDir", "flowAcc", "riverNum"}) {
    const std::string file = readFile(dir / ("topoData/" + std::string(raster) + ".bin"));
    hash = fnv1a64(file.data(), file.size(), hash);
  }
  const std::int32_t river = 1;
  EXPECT_EQ(h.caseChecksum, fnv1a64(&river, 4, hash));

  std::string unchecked = bytes;
  std::memset(&unchecked[56], 0, 8);
  EXPECT_EQ(h.stateChecksum, fnv1a64(unchecked.data(), unchecked.size()));

  // Both river cells keep forcing cell (0, 0); profiles are positive discharges.
  for (int cell = 0; cell < 2; ++cell) {
    const char* record = bytes.data() + 64 + cell * 48;
    std::int32_t where[2];
    double profile[5];
    std::memcpy(where, record, 8);
    std::memcpy(profile, record + 8, 40);
    EXPECT_EQ(where[0], 0);
    EXPECT_EQ(where[1], 0);
    for (double q : profile) EXPECT_GE(q, 0.0);
    EXPECT_GT(profile[4], 0.0);  // node 0 is the inflow from upstream, none for (1,1)
  }
  // Then day 30 of November of each forcing cell.
  for (int c = 0; c < 2; ++c) {
    float lastDay[24];
    std::memcpy(lastDay, bytes.data() + 64 + 96 + c * 96, 96);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(lastDay[h], k.rate(2000, 11, 30, h, 0, c)) << c;
  }
}

// A state written with --true-cell-extent says so in its scheme field (bit
// 1) and continues with it to the unbroken run's bytes.
TEST(WarmStart, TrueCellExtentStatesContinueWithIt) {
  const TinyCase k = TinyCase::chain();
  const Month first{2000, 11}, second{2000, 12};
  TempDir unbroken, relay;
  ASSERT_EQ(runSpan(k, unbroken.path(), first, second, 1, "--true-cell-extent").status, 0);
  ASSERT_EQ(runSpan(k, relay.path(), first, first, 1, "--true-cell-extent").status, 0);
  const std::string state = readFile(relay / stateFile(first));
  std::uint16_t code = 0;
  ASSERT_GE(state.size(), 12u);
  std::memcpy(&code, state.data() + 10, sizeof code);
  EXPECT_EQ(code, 2u);
  const RunResult continued = runSpan(k, relay.path(), second, second, 1, "--true-cell-extent");
  ASSERT_EQ(continued.status, 0) << continued.out;
  EXPECT_NE(continued.out.find("Continuing from ./restart/200011_state.bin\n"), std::string::npos);
  EXPECT_EQ(resultsOf(relay.path(), second), resultsOf(unbroken.path(), second));
  EXPECT_EQ(readFile(relay / stateFile(second)), readFile(unbroken / stateFile(second)));
}

// A state that does not fit the run: one line naming the file and the
// reason, exit status 1, no result written and ./restart left as it was;
// --check refuses it with the same line.
TEST(WarmStart, RefusesAStateThatDoesNotFit) {
  struct Case {
    std::string what;
    std::function<void(TinyCase&, Month&)> writer;  // the case and month that wrote the state
    std::function<void(const fs::path&)> damage;    // then done to the continuing case
    std::string lastLine;
    std::string writtenWith = "";    // the options of the run that wrote the state
    std::string continuedWith = "";  // and of the run that continues it
  };
  const auto same = [](TinyCase&, Month&) {};
  const auto intact = [](const fs::path&) {};
  const std::string state = "./restart/200011_state.bin: ";
  const auto patch = [](std::size_t at, std::string bytes) {
    return [at, bytes](const fs::path& dir) {
      std::string file = readFile(dir / "restart/200011_state.bin");
      file.replace(at, bytes.size(), bytes);
      writeText(dir / "restart/200011_state.bin", file);
    };
  };
  // A discharge written at a node, the checksum made to match again.
  const auto discharge = [](std::size_t at, double q) {
    return [at, q](const fs::path& dir) {
      std::string file = readFile(dir / "restart/200011_state.bin");
      std::memcpy(&file[at], &q, sizeof q);
      std::memset(&file[56], 0, 8);
      const std::uint64_t sum = fnv1a64(file.data(), file.size());
      std::memcpy(&file[56], &sum, sizeof sum);
      writeText(dir / "restart/200011_state.bin", file);
    };
  };
  const Case cases[] = {
      {"a negative discharge, checksum matching", same, discharge(64 + 8 + 2 * 8, -1.0),
       state + "is corrupted: the river cell at row 1, column 1 has discharge -1 at node 2"},
      {"a NaN discharge, checksum matching", same,
       discharge(64 + 48 + 8 + 4 * 8, std::numeric_limits<double>::quiet_NaN()),
       state + "is corrupted: the river cell at row 1, column 2 has discharge nan at node 4"},
      {"an infinite discharge, checksum matching", same,
       discharge(64 + 48 + 8, std::numeric_limits<double>::infinity()),
       state + "is corrupted: the river cell at row 1, column 2 has discharge inf at node 0"},
      // Finite, but no result of single precision holds it.
      {"an absurd discharge, checksum matching", same, discharge(64 + 8 + 2 * 8, 1e258),
       state + "is corrupted: the river cell at row 1, column 1 has discharge 1e+258 m3/s at node "
               "2, more than the 3.40282e+36 m3/s any result can hold"},
      {"the other scheme", same, intact,
       state + "was written by the linear scheme; this run uses the nonlinear scheme: continue "
               "with --scheme linear, or start afresh without this state",
       "", "--scheme nonlinear"},
      {"written with the true cell extent, continued without", same, intact,
       state + "was written with --true-cell-extent; this run uses the fixed cell extent of 926.6 "
               "m: continue with --true-cell-extent, or start afresh without this state",
       "--true-cell-extent", ""},
      {"written with the fixed cell extent, continued with the true one", same, intact,
       state + "was written with the fixed cell extent of 926.6 m; this run uses "
               "--true-cell-extent: continue without it, or start afresh without this state",
       "", "--true-cell-extent"},
      {"a dangling link in its place", same,
       [](const fs::path& d) {
         fs::remove(d / "restart/200011_state.bin");
         fs::create_symlink(d / "restart/gone.bin", d / "restart/200011_state.bin");
       },
       state + "is a symbolic link to a file that does not exist"},
      {"a FIFO in its place", same,
       [](const fs::path& d) {
         fs::remove(d / "restart/200011_state.bin");
         ASSERT_EQ(mkfifo((d / "restart/200011_state.bin").c_str(), 0644), 0);
       },
       state + "is not a regular file"},
      {"cut short", same,
       [](const fs::path& d) { fs::resize_file(d / "restart/200011_state.bin", 255); },
       state + "is truncated: expected 256 bytes, found 255"},
      {"shorter than a header", same,
       [](const fs::path& d) { fs::resize_file(d / "restart/200011_state.bin", 10); },
       state + "is truncated: 10 bytes, shorter than the 64-byte header of a state"},
      {"longer", same,
       [](const fs::path& d) { fs::resize_file(d / "restart/200011_state.bin", 257); },
       state + "is corrupted: expected 256 bytes, found 257"},
      {"a changed discharge", same, patch(64 + 8 + 3, "\x7f"),
       state + "is corrupted: its contents do not match its checksum"},
      {"a changed last day", same, patch(255, "\x01"),
       state + "is corrupted: its contents do not match its checksum"},
      {"a changed header", same, patch(20, std::string("\x05\0\0\0", 4)),
       state + "is corrupted: its contents do not match its checksum"},
      {"no magic word", same, patch(0, "KFSTATF"),
       state + "is not a kinflow state (it does not start with the magic word KFSTATE)"},
      {"another format version", same, patch(8, std::string("\x02\0\0\0", 4)),
       state + "has state format version 2; this kinflow reads version 1"},
      {"an unknown scheme code", same, patch(10, std::string("\x08\0", 2)),
       state + "is corrupted: scheme code 8 is none of 0 to 7 (linear or nonlinear, with or "
               "without --true-cell-extent, with or without structures)"},
      {"a structures' section that is not there", same, patch(10, std::string("\x04\0", 2)),
       state + "is corrupted: its structures' section is missing or holds no count of them"},
      {"impossible sizes", same, patch(36, std::string("\0\0\0\0", 4)),
       state + "is corrupted: its header describes no possible state"},
      {"the month before that",
       [](TinyCase&, Month& m) {
         m = {2000, 10};
       },
       [](const fs::path& d) {
         fs::rename(d / "restart/200010_state.bin", d / "restart/200011_state.bin");
       },
       state + "holds the end of 2000/10, not of 2000/11 which the start month 2000/12 follows"},
      {"another grid",
       [](TinyCase& k, Month&) {
         k.nRow = 4;
         for (auto* raster : {&k.flowDir, &k.flowAcc, &k.riverNum}) {
           raster->insert(raster->end(), {0, 0, 0, 0});
         }
         k.dem.insert(k.dem.end(), {1, 1, 1, 1});
       },
       intact,
       state + "was written for a 4 x 4 grid with a 1 x 1 forcing grid; this case has 3 x 4 "
               "and 1 x 1"},
      {"another forcing grid", [](TinyCase& k, Month&) { k.inRow = 2; }, intact,
       state + "was written for a 3 x 4 grid with a 2 x 1 forcing grid; this case has 3 x 4 "
               "and 1 x 1"},
      {"another spaceSteps", [](TinyCase& k, Month&) { k.spaceSteps = 6; }, intact,
       state + "was written with spaceSteps 6; this case has 4"},
      {"other river cells", [](TinyCase& k, Month&) { k.riverNum[6] = 0; }, intact,
       state + "has a river cell count of 1; this case has 2"},
      {"another elevation", [](TinyCase& k, Month&) { k.dem[5] = 9.5f; }, intact,
       state + "was written for other topography rasters or another river list"},
      {"another selection",
       [](TinyCase& k, Month&) { k.riverList = "1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n"; }, intact,
       state + "was written for other topography rasters or another river list"},
      {"a folder in its place", same,
       [](const fs::path& d) {
         fs::remove(d / "restart/200011_state.bin");
         fs::create_directories(d / "restart/200011_state.bin");
       },
       state + "is not a regular file"},
      {"./restart a file", same,
       [](const fs::path& d) {
         fs::remove_all(d / "restart");
         writeText(d / "restart", "");
       },
       "./restart is not a writable directory: make it one, or remove it to run without warm "
       "starts"},
  };
  for (const Case& c : cases) {
    TempDir producer, dir;
    TinyCase k = TinyCase::chain();
    Month written{2000, 11};
    c.writer(k, written);
    ASSERT_EQ(runSpan(k, producer.path(), written, written, 1, c.writtenWith).status, 0) << c.what;
    TinyCase continuing = TinyCase::chain();
    continuing.startMonth = continuing.endMonth = 12;
    continuing.write(dir.path());
    fs::create_directories(dir / "restart");
    fs::copy(producer / "restart", dir / "restart");
    c.damage(dir.path());
    const auto before = snapshot(dir / "restart");

    // A state that blocks the run fails here rather than at the suite's timeout.
    const RunResult check =
        runIn(dir.path(), KINFLOW_EXE, "timeout 60", "--check " + c.continuedWith);
    EXPECT_EQ(check.status, 1) << c.what;
    ASSERT_FALSE(lines(check.out).empty()) << c.what;
    EXPECT_EQ(lines(check.out).back(), c.lastLine) << c.what;
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, "timeout 60", c.continuedWith);
    EXPECT_EQ(run.status, 1) << c.what;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(out.back(), c.lastLine) << c.what;
    EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin")) << c.what;
    EXPECT_EQ(snapshot(dir / "restart"), before) << c.what;
  }
}

// A state that cannot be written stops the run after the month's results;
// nothing is left under the state's name.
TEST(WarmStart, AStateThatCannotBeWrittenStopsTheRun) {
  TempDir dir;
  fs::create_directories(dir / "restart/.200011_state.bin.tmp");  // cannot be opened as a file
  const RunResult run = runSpan(TinyCase::chain(), dir.path(), {2000, 11}, {2000, 12});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(lines(run.out).back(),
            "Restart state ./restart/200011_state.bin cannot be written: Is a directory");
  EXPECT_EQ(fs::file_size(dir / "output/200011_dailyDischarge.bin"), 30u * 12u * 4u);
  EXPECT_FALSE(fs::exists(dir / "restart/200011_state.bin"));
  EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
}

}  // namespace

namespace {

// The temporary state is created afresh: a link at its name is removed, its
// target untouched, and the state written as usual.
TEST(WarmStart, AStateIsNeverWrittenThroughALink) {
  TempDir dir, reference;
  ASSERT_EQ(runSpan(TinyCase::chain(), reference.path(), {2000, 11}, {2000, 11}).status, 0);
  fs::create_directories(dir / "restart");
  writeText(dir / "target", "not a state");
  fs::create_symlink(dir / "target", dir / "restart/.200011_state.bin.tmp");
  const RunResult run = runSpan(TinyCase::chain(), dir.path(), {2000, 11}, {2000, 11});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(readFile(dir / "target"), "not a state");
  EXPECT_EQ(readFile(dir / "restart/200011_state.bin"),
            readFile(reference / "restart/200011_state.bin"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "restart/.200011_state.bin.tmp")));
}

}  // namespace

namespace {

// The month before January of the smallest int year: no overflow (the
// sanitizer build would stop here), just the name of a state that cannot
// exist. Whether the run then accepts such a year is start-up's business.
TEST(WarmStart, TheYearBeforeTheSmallestYearIsNoOverflow) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.startYear = k.endYear = -2147483647 - 1;
  k.startMonth = k.endMonth = 1;
  k.write(dir.path());
  fs::create_directories(dir / "restart");
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> out = lines(run.out);
  if (run.status == 0) {
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "Starting from the initial state: there is no "
                        "./restart/-214748364912_state.bin"),
              out.end())
        << run.out;
  } else {
    EXPECT_EQ(run.status, 1) << run.out;
  }
}

}  // namespace
