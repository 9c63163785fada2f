// Whole runs of the executable on tiny hand-made cases: console, result
// files and the input the run refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "reference/Cell.h"
#include "forcing/ROF.h"
#include "model/calendar.h"
#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

constexpr float kMissing = -9999.0f;

std::vector<std::string> tail(const std::vector<std::string>& all, std::size_t from) {
  return {all.begin() + std::min(from, all.size()), all.end()};
}

std::string resultName(const char* kind, int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "output/%4d%02d_%s.bin", year, month, kind);
  return name;
}

TEST(WholeRun, ConsoleAndFilesOfAFourMonthSpan) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  k.endMonth = 2;
  k.write(dir.path());
  writeText(dir / "output/200011_dailyDischarge.bin", std::string(100000, 'x'));  // replaced

  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  ASSERT_EQ(run.status, 0) << run.out;
  std::vector<std::string> expected = {
      "Number of rivers for simulation : 1",
      "",
      "*** Number of different kind of cell accumulattion number : 3",
      "Simulation starts from 2000/11 to 2001/2.",
      "Total simulation time is 4 months.",
      ""};
  for (const auto& [year, month] : k.months()) {
    char yyyymm[16];
    std::snprintf(yyyymm, sizeof yyyymm, "%04d%02d", year, month);
    for (const std::string& line :
         {std::to_string(year) + "/" + std::to_string(month) + " ... calculating",
          std::string("Read data"), "./input/" + std::string(yyyymm) + "_rain.bin",
          std::string("Finished"), " ./output/" + std::string(yyyymm) + "_dailyDischarge.bin",
          " ./output/" + std::string(yyyymm) + "_maxDischargeInDay.bin"}) {
      expected.push_back(line);
    }
  }
  EXPECT_EQ(tail(lines(run.out), 25), expected);
  EXPECT_EQ(run.err, "");

  const int layer = 3 * 4;
  for (const auto& [year, month] : k.months()) {
    for (const char* kind : {"dailyDischarge", "maxDischargeInDay"}) {
      const auto values = readBinary<float>(dir / resultName(kind, year, month));
      ASSERT_EQ(values.size(), static_cast<std::size_t>(dayMonth[month - 1] * layer));
      for (std::size_t i = 0; i < values.size(); ++i) {
        const int position = static_cast<int>(i) % layer;
        const bool selected = position == 5 || position == 6;  // grid row 1, columns 1 and 2
        if (selected) {
          EXPECT_GT(values[i], 0.0f);
        } else {
          EXPECT_EQ(values[i], kMissing) << kind << " value " << i;
        }
      }
    }
  }
}

// The two routed cells of the chain, computed by calling the cell operations
// directly, month after month, give exactly the bytes of the run.
TEST(WholeRun, ChainMatchesTheCellOperationsCalledDirectly) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.startYear = 2000;
  k.startMonth = 12;
  k.endYear = 2001;
  k.endMonth = 2;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  ASSERT_EQ(run.status, 0) << run.out;

  CellGrid grid;
  for (int r = 0; r < 3; ++r) grid.emplace_back(4);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      Cell& cell = grid[r][c];
      cell.setElevation(r, c, 3, 4, 35.0f, 138.0f, 10, k.dem[r * 4 + c]);
      cell.setNULL();
      cell.flowDir = k.flowDir[r * 4 + c];
      cell.flowAcc = k.flowAcc[r * 4 + c];
      cell.riverNum = k.riverNum[r * 4 + c];
      if (cell.riverNum > 0) cell.setDownStreamGrid(r, c, grid);
    }
  }
  Cell& a = grid[1][1];
  Cell& b = grid[1][2];
  a.setUpStreamGrid();
  b.setUpStreamGrid();
  a.countNumberOfUpStreamGrid();
  b.countNumberOfUpStreamGrid();
  ASSERT_EQ(b.upstreamCount, 1);
  ROF forcing{};
  forcing.initialize();
  for (Cell* cell : {&a, &b}) {
    cell->Set_parameter(0.4, 0.03, 1, 4, 600, 0.6, 6, 10);
    cell->initialize(0.5, 10);
    cell->forcing = &forcing;
  }

  for (const auto& [year, month] : k.months()) {
    forcing.renewValue(month);
    for (int d = 1; d <= dayMonth[month - 1]; ++d)
      for (int h = 0; h < 24; ++h) forcing.value[d][h] = k.rate(year, month, d, h, 0, 0);
    for (Cell* cell : {&a, &b}) {  // level 1, then level 2
      for (int d = 1; d <= dayMonth[month - 1]; ++d) {
        for (int h = 1; h <= 24; ++h) {
          cell->getLateralRunoff(d, h, 10);
          cell->Calculate(d, h, 6);
        }
      }
    }
    const auto mean = readBinary<float>(dir / resultName("dailyDischarge", year, month));
    const auto largest = readBinary<float>(dir / resultName("maxDischargeInDay", year, month));
    ASSERT_EQ(mean.size(), static_cast<std::size_t>(dayMonth[month - 1] * 12));
    for (int d = 0; d < dayMonth[month - 1]; ++d) {
      EXPECT_EQ(mean[d * 12 + 5], a.GetDailyFlow(d)) << month << "/" << d + 1;
      EXPECT_EQ(mean[d * 12 + 6], b.GetDailyFlow(d)) << month << "/" << d + 1;
      EXPECT_EQ(largest[d * 12 + 5], a.GetHourlyFlowMax(d));
      EXPECT_EQ(largest[d * 12 + 6], b.GetHourlyFlowMax(d));
    }
  }
}

// Unselected rivers, and a selected cell that no level advances.
TEST(WholeRun, OnlySelectedCellsAreReported) {
  TempDir dir;
  TinyCase k;
  k.nRow = 4;
  k.nCol = 5;
  k.dem = std::vector<float>(20, 5.0f);
  k.flowDir = {0, 0, 0, 0, 0,  //
               0, 3, 3, 3, 0,  //
               0, 3, 3, 0, 0,  //
               0, 0, 0, 0, 0};
  k.flowAcc = {1, 1, 1, 1, 1,  //
               1, 1, 2, 3, 4,  //
               1, 1, 2, 0, 1,  //
               1, 1, 1, 1, 1};
  k.riverNum = {0, 0, 0, 0, 0,  //
                0, 1, 1, 1, 1,  //
                0, 2, 2, 1, 0,  //
                0, 0, 0, 0, 0};
  k.riverList = "1 0 0 0 0 0 0.0 0.0\n\n   \n";  // blank lines hold no record
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(lines(run.out)[25], "Number of rivers for simulation : 1");

  const auto mean = readBinary<float>(dir / "output/200011_dailyDischarge.bin");
  const auto largest = readBinary<float>(dir / "output/200011_maxDischargeInDay.bin");
  ASSERT_EQ(mean.size(), 30u * 20u);
  for (int d = 0; d < 30; ++d) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 5; ++c) {
        const std::size_t i = d * 20 + (3 - r) * 5 + c;
        if (r == 1 && c >= 1 && c <= 3) {
          EXPECT_GT(mean[i], 0.0f);
          EXPECT_GE(largest[i], mean[i]);
        } else if (r == 2 && c == 3) {  // selected, flowAcc 0: never advanced
          EXPECT_EQ(mean[i], 0.0f);
          EXPECT_EQ(largest[i], 0.0f);
        } else {
          EXPECT_EQ(mean[i], kMissing) << r << "," << c;
          EXPECT_EQ(largest[i], kMissing) << r << "," << c;
        }
      }
    }
  }
}

// Every level spans many grid rows, so the threads share each level. The
// bytes do not depend on their number.

// A routed cell of flow accumulation 0 is never advanced and keeps its
// initial profile, which is negative: its own warm-start state must still be
// taken back.
TEST(WholeRun, AStateWithANeverAdvancedCellContinues) {
  TempDir dir;
  TinyCase k;
  k.nRow = 4;
  k.nCol = 5;
  k.dem = std::vector<float>(20, 5.0f);
  k.flowDir = {0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0};
  k.flowAcc = {1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 1, 1, 2, 0, 1, 1, 1, 1, 1, 1};
  k.riverNum = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 2, 2, 1, 0, 0, 0, 0, 0, 0};
  k.write(dir.path());
  fs::create_directory(dir / "restart");
  ASSERT_EQ(runIn(dir.path(), KINFLOW_EXE).status, 0);
  k.startMonth = k.endMonth = 12;
  k.write(dir.path());
  const RunResult continued = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(continued.status, 0) << continued.out;
}
// Neither the thread count nor the pow path (the vector pow, or std::pow
// forced lane by lane) changes a byte.
TEST(WholeRun, ThreadCountAndPowPathDoNotChangeTheResults) {
  TinyCase k = TinyCase::riverRows(10, 12, "0.03");
  k.startMonth = 1;
  k.endMonth = 2;

  const std::vector<std::string> environments = {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=2",
                                                 "OMP_NUM_THREADS=3",
                                                 "OMP_NUM_THREADS=2 KINFLOW_SCALAR_POW=1"};
  std::vector<std::vector<std::string>> results;
  for (const std::string& env : environments) {
    TempDir dir;
    k.write(dir.path());
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, env);
    ASSERT_EQ(run.status, 0) << run.out;
    results.emplace_back();
    for (const auto& [year, month] : k.months()) {
      results.back().push_back(readFile(dir / resultName("dailyDischarge", year, month)));
      results.back().push_back(readFile(dir / resultName("maxDischargeInDay", year, month)));
    }
  }
  ASSERT_EQ(results[0].size(), 4u);
  EXPECT_EQ(results[0][2].size(), 28u * 120u * 4u);  // February
  for (std::size_t i = 1; i < results.size(); ++i)
    EXPECT_EQ(results[0], results[i]) << environments[i];
}

// Every month's forcing file is checked before the first month: a bad one
// in the third month stops the run at set-up with the lines its month would
// have given, and nothing is computed or written.
TEST(WholeRun, BadForcingInTheThirdMonthIsFoundBeforeTheFirst) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> spoil;
    std::string lastLine;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& f) { fs::remove(f); }, "ROF file cannot open."},
      {"short", [](const fs::path& f) { fs::resize_file(f, 2975); },
       "./input/200101_rain.bin: expected 2976 bytes (31 days x 24 hours x 1 x 1 values of 4 "
       "bytes), found 2975"},
      {"a FIFO",
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
       },
       "./input/200101_rain.bin: is not a regular file"},
      {"a directory",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "./input/200101_rain.bin: is not a regular file"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase tiny = TinyCase::chain();
    tiny.endYear = 2001;
    tiny.endMonth = 2;
    tiny.write(dir.path());
    k.spoil(dir / "input/200101_rain.bin");
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    EXPECT_EQ(run.status, 1) << k.what;
    EXPECT_EQ(tail(lines(run.out), 25),
              (std::vector<std::string>{"Number of rivers for simulation : 1", "",
                                        "./input/200101_rain.bin", k.lastLine}))
        << k.what;
    EXPECT_TRUE(fs::is_empty(dir / "output")) << k.what;
  }
}

std::function<void(const fs::path&)> asDirectory(const std::string& file) {
  return [file](const fs::path& d) {
    fs::remove(d / file);
    fs::create_directory(d / file);
  };
}

// A FIFO would block the open for ever.
std::function<void(const fs::path&)> asFifo(const std::string& file) {
  return [file](const fs::path& d) {
    fs::remove(d / file);
    ASSERT_EQ(mkfifo((d / file).c_str(), 0600), 0);
  };
}

// Input the run cannot use: one line saying what is wrong, exit status 1,
// no result file.
TEST(WholeRun, RefusesInputItCannotUse) {
  struct Case {
    std::string what;
    std::function<void(TinyCase&)> change;
    std::function<void(const fs::path&)> afterWrite;
    std::string lastLine;
  };
  const auto none = [](TinyCase&) {};
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"missing river list", none,
       [](const fs::path& d) { fs::remove(d / "topoData/riverNumList.dat"); },
       "riverNumList.dat cannot open."},
      {"missing elevation", none, [](const fs::path& d) { fs::remove(d / "topoData/modDem.bin"); },
       "modDem.bin cannot open."},
      {"missing directions", none,
       [](const fs::path& d) { fs::remove(d / "topoData/flowDir.bin"); }, "down.bin cannot open."},
      {"missing accumulation", none,
       [](const fs::path& d) { fs::remove(d / "topoData/flowAcc.bin"); }, "basin.bin cannot open."},
      {"missing river numbers", none,
       [](const fs::path& d) { fs::remove(d / "topoData/riverNum.bin"); },
       "riverNumber.bin cannot open."},
      {"short raster", none,
       [](const fs::path& d) { fs::resize_file(d / "topoData/flowAcc.bin", 44); },
       "./topoData/flowAcc.bin: expected 48 bytes (3 x 4 values of 4 bytes), found 44"},
      {"short river record", [](TinyCase& k) { k.riverList = "1 0 0 0 0 0 0.0 0.0\n2 3 4\n"; },
       nothing, "riverNumList.dat: line 2 does not hold six integers and two numbers"},
      {"word in river record", [](TinyCase& k) { k.riverList = "1 0 0 0 0 zero 0.0 0.0\n"; },
       nothing, "riverNumList.dat: line 1 does not hold six integers and two numbers"},
      {"river number zero",
       [](TinyCase& k) { k.riverList = "\n1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"; }, nothing,
       "riverNumList.dat: line 3: river number 0 must be greater than 0"},
      {"direction code 9", [](TinyCase& k) { k.flowDir[6] = 9; }, nothing,
       "flowDir.bin: the river cell at row 1, column 2 has flow direction 9; expected 0 to 8"},
      {"accumulation not growing", [](TinyCase& k) { k.flowAcc[6] = 1; }, nothing,
       "flowAcc.bin: flow accumulation must grow downstream, but the cell at row 1, column 1 "
       "(flowAcc 1) drains into the cell at row 1, column 2 (flowAcc 1)"},
      {"no forcing data",
       [](TinyCase& k) { k.rate = [](int, int, int, int, int, int) { return -1000.0f; }; }, nothing,
       "./input/200011_rain.bin: no forcing cell has data (a value of -999 or more) at day 1, "
       "hour 0, so 2 river cells have no source of runoff"},
      {"no output directory", none, [](const fs::path& d) { fs::remove(d / "output"); },
       "./output is not a writable directory: create it before the run"},
      {"run records not a directory", none,
       [](const fs::path& d) { writeText(d / "runRecords", "a file\n"); },
       "./runRecords is not a writable directory: make it one, or remove it for the run to create it"},
      {"run records a link loop", none,
       [](const fs::path& d) { fs::create_symlink("runRecords", d / "runRecords"); },
       "./runRecords is not a writable directory: make it one, or remove it for the run to create it"},
      {"restart a link to nothing", none,
       [](const fs::path& d) { fs::create_symlink("gone", d / "restart"); },
       "./restart is not a writable directory: make it one, or remove it to run without warm "
       "starts"},
      {"output a link loop", none,
       [](const fs::path& d) {
         fs::remove(d / "output");
         fs::create_symlink("output", d / "output");
       },
       "./output is not a writable directory: create it before the run"},
      {"short forcing file", none,
       [](const fs::path& d) { fs::resize_file(d / "input/200011_rain.bin", 100); },
       "./input/200011_rain.bin: expected 2880 bytes (30 days x 24 hours x 1 x 1 values of 4 "
       "bytes), found 100"},
      {"river list a directory", none, asDirectory("topoData/riverNumList.dat"),
       "riverNumList.dat: is not a regular file"},
      {"river list a FIFO", none, asFifo("topoData/riverNumList.dat"),
       "riverNumList.dat: is not a regular file"},
      {"empty river list", [](TinyCase& k) { k.riverList = ""; }, nothing,
       "riverNumList.dat: holds no record"},
      {"river list of blank lines", [](TinyCase& k) { k.riverList = "\n  \t\n\n"; }, nothing,
       "riverNumList.dat: holds no record"},
      {"NUL byte in a river record",
       [](TinyCase& k) { k.riverList = std::string("1 0 0 0 0 0 0 0\n2\0 0 0 0 0 0 0 0\n", 34); },
       nothing, "riverNumList.dat: line 2 does not hold six integers and two numbers"},
      {"elevation a FIFO", none, asFifo("topoData/modDem.bin"),
       "./topoData/modDem.bin: is not a regular file"},
      {"river numbers a directory", none, asDirectory("topoData/riverNum.bin"),
       "./topoData/riverNum.bin: is not a regular file"},
      {"forcing grid 18 degrees south", [](TinyCase& k) { k.swLat = "53.0"; }, nothing,
       "param.dat: the river cell at row 1, column 1 (latitude 53.0125, longitude 138.012) lies "
       "more than one forcing-cell spacing outside the forcing grid, which spans latitude 35 to "
       "35.1 and longitude 138 to 138.1; the topography grid spans latitude 53 to 53.025 and "
       "longitude 138 to 138.033"},
      // Forcing longitudes of 0 to 360 are named as the cells are, less 360.
      {"forcing grid of 0-360 longitudes, 2 degrees east",
       [](TinyCase& k) {
         k.swLon = "-100.0";
         k.inLon0 = "262.05";
       },
       nothing,
       "param.dat: the river cell at row 1, column 1 (latitude 35.0125, longitude -99.9875) lies "
       "more than one forcing-cell spacing outside the forcing grid, which spans latitude 35 to "
       "35.1 and longitude -98 to -97.9; the topography grid spans latitude 35 to 35.025 and "
       "longitude -100 to -99.9667"},
      // alpha = pow(1 / width, 2/3) / n * sqrt(sin slope) overflows.
      {"nSlope too small", [](TinyCase& k) { k.nSlope = "1e-320"; }, nothing,
       "param.dat: nSlope must be large enough for a finite reach coefficient alpha (got "
       "9.99989e-321; the river cell at row 1, column 1 gets inf)"},
      {"nChannel too small", [](TinyCase& k) { k.nChannel = "1e-320"; }, nothing,
       "param.dat: nChannel must be large enough for a finite reach coefficient alpha (got "
       "9.99989e-321; the river cell at row 1, column 2 gets inf)"},
      {"initRunoff too large", [](TinyCase& k) { k.initRunoff = "1e308"; }, nothing,
       "param.dat: initRunoff must be small enough for a finite initial state (got 1e+308; "
       "the river cell at row 1, column 1 gets inf)"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase tiny = TinyCase::chain();
    k.change(tiny);
    tiny.write(dir.path());
    k.afterWrite(dir.path());
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    EXPECT_EQ(run.status, 1) << k.what;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty()) << k.what;
    EXPECT_EQ(out.back(), k.lastLine) << k.what;
    std::error_code loop;  // ./output may be a link loop
    EXPECT_FALSE(fs::exists(dir / "output/200011_dailyDischarge.bin", loop)) << k.what;
  }
}

// A result file that cannot be written stops the run; the month's files are
// removed, the months before stay complete. Under a file-size limit the
// write fails with its error rather than the signal killing the run.
TEST(WholeRun, ResultFileThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::string env;       // before the program on the command line
    const char* folderAt;  // made a folder, or nullptr
    std::string lastLine;
  };
  const Case cases[] = {
      // 120 cells: November's files are 14400 bytes, December's 14880; the
      // limit is 29 blocks of 512 bytes, 14848.
      {"file-size limit", "ulimit -f 29 &&", nullptr,
       "Result file ./output/200012_dailyDischarge.bin cannot be written: File too large"},
      {"folder at the name", "", "output/200012_dailyDischarge.bin",
       "Result file ./output/200012_dailyDischarge.bin cannot be opened: Is a directory"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase tiny = TinyCase::riverRows(10, 12, "0.03");
    tiny.endMonth = 12;
    tiny.write(dir.path());
    if (k.folderAt != nullptr) fs::create_directories(dir / k.folderAt);
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, k.env);
    EXPECT_EQ(run.status, 1) << k.what;
    EXPECT_EQ(lines(run.out).back(), k.lastLine) << k.what;
    EXPECT_EQ(fs::file_size(dir / "output/200011_dailyDischarge.bin"), 30u * 120u * 4u) << k.what;
    EXPECT_EQ(fs::file_size(dir / "output/200011_maxDischargeInDay.bin"), 30u * 120u * 4u)
        << k.what;
    EXPECT_FALSE(fs::exists(dir / "output/200012_maxDischargeInDay.bin")) << k.what;
    if (k.folderAt == nullptr) {
      EXPECT_FALSE(fs::exists(dir / "output/200012_dailyDischarge.bin"));
    }
    for (const auto& entry : fs::directory_iterator(dir / "output")) {
      EXPECT_NE(entry.path().extension(), ".tmp") << k.what << ": " << entry.path();
    }
  }
}

// With the accumulation raster missing the run has echoed its parameters
// and the river count, and nothing else.
TEST(WholeRun, MissingAccumulationRasterStopsSetUp) {
  TempDir dir;
  TinyCase::chain().write(dir.path());
  fs::remove(dir / "topoData/flowAcc.bin");
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(tail(lines(run.out), 25),
            (std::vector<std::string>{"Number of rivers for simulation : 1", "",
                                      "basin.bin cannot open."}));
}

}  // namespace

namespace {

using namespace testing_support;

// Every file's size is checked before the grids are allocated: a grid of
// 32767 x 65536 cells (about 500 GB of cells) or of 40000 x 40000 forcing
// cells with files of a tiny case is refused at once, not after filling memory.
TEST(WholeRun, FileSizesAreCheckedBeforeAllocating) {
  struct Case {
    std::function<void(TinyCase&)> grow;
    std::vector<std::string> lastLines;
  };
  const Case cases[] = {
      {[](TinyCase& k) {
         k.topoScale = 1;
         k.nCol = 65536;
         k.nRow = 32767;
       },
       {"./topoData/modDem.bin: expected 8589672448 bytes (32767 x 65536 values of 4 bytes), "
        "found 48"}},
      {[](TinyCase& k) {
         k.inCol = 40000;
         k.inRow = 40000;
       },
       {"./input/200011_rain.bin",
        "./input/200011_rain.bin: expected 4608000000000 bytes (30 days x 24 hours x 40000 x "
        "40000 values of 4 bytes), found 2880"}},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase::chain().write(dir.path());
    TinyCase huge = TinyCase::chain();
    k.grow(huge);
    writeText(dir / "param.dat", huge.paramText());
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> expected = {"Number of rivers for simulation : 1", ""};
    expected.insert(expected.end(), k.lastLines.begin(), k.lastLines.end());
    EXPECT_EQ(tail(lines(run.out), 25), expected);
  }
}

// A simulated cell is fed from a forcing cell at most one spacing beyond the
// forcing grid's edge; the 1 x 1 forcing grid of the chain spans latitude 35
// to 35.1, longitude 138 to 138.1, and the routed cells lie 0.0125 degrees
// north and east of the grid's corner.
TEST(WholeRun, ForcingGridMustCoverTheSimulatedCells) {
  struct Case {
    std::function<void(TinyCase&)> place;
    bool covered;
  };
  const auto at = [](std::string swLon, std::string swLat) {
    return [=](TinyCase& k) {
      k.swLon = swLon;
      k.swLat = swLat;
    };
  };
  // Forcing centres at 179.95 and 180.05, the second wrapped to -179.95.
  const auto acrossTheDateLine = [](std::string swLon) {
    return [=](TinyCase& k) {
      k.inCol = 2;
      k.inLon0 = "179.95";
      k.swLon = swLon;
    };
  };
  const Case cases[] = {
      {at("138.0", "35.1775"), true},   // cells at 35.19, limit 35.2
      {at("138.0", "35.1975"), false},  // 35.21
      {at("138.0", "34.8975"), true},   // 34.91, limit 34.9
      {at("138.0", "34.8775"), false},  // 34.89
      {at("138.1775", "35.0"), true},   // 138.19, limit 138.2
      {at("137.8775", "35.0"), false},  // 137.89, limit 137.9
      {acrossTheDateLine("179.9"), true},
      {acrossTheDateLine("-180.0"), true},  // fed from the wrapped column
      {acrossTheDateLine("-179.5"), false},
  };
  for (const Case& k : cases) {
    TempDir dir;
    TinyCase tiny = TinyCase::chain();
    k.place(tiny);
    tiny.write(dir.path());
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    const std::string last = lines(run.out).back();
    EXPECT_EQ(run.status, k.covered ? 0 : 1) << tiny.swLon << " " << tiny.swLat << ": " << last;
    if (!k.covered) {
      EXPECT_EQ(last.rfind("param.dat: the river cell at row 1, column 1 (latitude ", 0), 0u)
          << last;
    }
  }
}

// Integers at the ends of their range reach no undefined behaviour (the
// sanitizer build aborts on any): flowAcc INT_MIN in the initial discharge,
// INT_MAX in a channel's width.
TEST(WholeRun, ExtremeAccumulationsStayDefined) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.flowAcc[5] = -2147483647 - 1;  // never advanced: reported as 0
  k.flowAcc[6] = 2147483647;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto mean = readBinary<float>(dir / "output/200011_dailyDischarge.bin");
  ASSERT_EQ(mean.size(), 30u * 12u);
  EXPECT_EQ(mean[5], 0.0f);
  EXPECT_TRUE(std::isfinite(mean[6]) && mean[6] > 0.0f) << mean[6];
}

// spaceSteps INT_MAX: its node count overflowed int; now the reach arrays
// it asks for (two of 2^31 doubles a cell) are refused before allocation.
TEST(WholeRun, ReachArraysBeyondMemoryAreRefusedBeforeAllocating) {
  const double bytes = 2.0 * 2.0 * 2147483648.0 * 8.0;
  if (bytes <= static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE)) {
    GTEST_SKIP() << "this machine could hold the arrays";
  }
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.spaceSteps = 2147483647;
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out).back(),
            "Not enough memory for the reach arrays of the routed cells (2 cells of 2147483648 "
            "nodes)");
}

}  // namespace
