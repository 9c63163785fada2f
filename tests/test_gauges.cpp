// Gauges, the water balance and the run record: snapping on a tiny grid,
// whole runs whose gauge series must agree with the rasters and with the
// hourly record, refusals, and the balance of a chain under steady runoff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "base/console.h"
#include "reference/Cell.h"
#include "cell/snap_point.h"
#include "report/gauge_series.h"
#include "case/gauge_list.h"
#include "case/run_record.h"
#include "model/calendar.h"
#include "tiny_case.h"

using namespace kinflow;

namespace {

using namespace testing_support;

// A 5 x 5 grid with flowAcc by hand, row 0 north; `advanced` marks the
// cells that count (-1 for the others).
std::function<long long(int, int)> accumulationOf(const std::vector<int>& acc,
                                                  const std::vector<int>& advanced) {
  return [acc, advanced](int r, int c) -> long long {
    return advanced[r * 5 + c] ? acc[r * 5 + c] : -1;
  };
}

TEST(Snapping, LargestAccumulationInReachThenNearestThenNorthThenWest) {
  const std::vector<int> acc = {99, 99, 99, 99, 99,  //
                                99, 5,  7,  7,  99,  //
                                99, 1,  2,  3,  99,  //
                                99, 7,  1,  4,  99,  //
                                99, 99, 99, 99, 99};
  // The border ring is never advanced, nor is (3,2).
  const std::vector<int> advanced = {0, 0, 0, 0, 0,  //
                                     0, 1, 1, 1, 0,  //
                                     0, 1, 1, 1, 0,  //
                                     0, 1, 0, 1, 0,  //
                                     0, 0, 0, 0, 0};
  const auto accumulation = accumulationOf(acc, advanced);
  struct Case {
    int row, col, radius;
    bool found;
    int wantRow, wantCol;
    double distance;
  } cases[] = {
      {2, 2, 0, true, 2, 2, 0.0},     // radius 0: the cell itself
      {2, 1, 1, true, 3, 1, 1.0},     // 7 at (3,1) beats 5 at (1,1), same distance
      {2, 2, 1, true, 1, 2, 1.0},     // 7 at (1,2); (3,2) does not count
      {2, 3, 2, true, 1, 3, 1.0},     // nearest of the 7s
      {3, 2, 1, true, 3, 1, 1.0},     // 7 at (3,1)
      {2, 0, 0, false, -1, -1, 0.0},  // a border cell alone
      {1, 1, 2, true, 1, 2, 1.0},     // 7s at (1,2) d 1, (1,3) and (3,1) d 2: nearer wins
      {2, 2, 3, true, 1, 2, 1.0},     // the border's 99s never count
  };
  for (const Case& k : cases) {
    SnapChoice choice;
    const bool found = snapToRiver(5, 5, k.row, k.col, k.radius, accumulation, choice);
    EXPECT_EQ(found, k.found) << k.row << "," << k.col << " r" << k.radius;
    if (!found || !k.found) continue;
    EXPECT_EQ(choice.row, k.wantRow) << k.row << "," << k.col << " r" << k.radius;
    EXPECT_EQ(choice.col, k.wantCol) << k.row << "," << k.col << " r" << k.radius;
    EXPECT_DOUBLE_EQ(choice.distance, k.distance);
  }
}

TEST(Snapping, TiesOfEqualDistanceGoNorthThenWest) {
  const std::vector<int> acc = {0, 0, 0, 0, 0,  //
                                0, 4, 0, 4, 0,  //
                                0, 0, 1, 0, 0,  //
                                0, 4, 0, 4, 0,  //
                                0, 0, 0, 0, 0};
  std::vector<int> advanced(25, 0);
  for (int i = 0; i < 25; ++i) advanced[i] = acc[i] > 0;
  SnapChoice choice;
  ASSERT_TRUE(snapToRiver(5, 5, 2, 2, 2, accumulationOf(acc, advanced), choice));
  EXPECT_EQ(choice.row, 1);
  EXPECT_EQ(choice.col, 1);
  EXPECT_DOUBLE_EQ(choice.distance, std::sqrt(2.0));
}

TEST(Snapping, NearestCellCentre) {
  // 30 arc-second cells from 35N 138E: row 4 (south) is centred on 35.004167.
  int row = -1, col = -1;
  ASSERT_TRUE(nearestGridCell(5, 5, 35.0f, 138.0f, 10, 35.0042, 138.0042, row, col));
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 0);
  ASSERT_TRUE(
      nearestGridCell(5, 5, 35.0f, 138.0f, 10, 35.0 + 4.4 / 120, 138.0 + 4.4 / 120, row, col));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 4);
  // A hair north and east of the corner between rows 3, 4 and columns 0, 1.
  ASSERT_TRUE(nearestGridCell(5, 5, 35.0f, 138.0f, 10, 35.0 + 1.0 / 120 + 1e-7,
                              138.0 + 1.0 / 120 + 1e-7, row, col));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 1);
  EXPECT_FALSE(nearestGridCell(5, 5, 35.0f, 138.0f, 10, 34.99, 138.01, row, col));
  EXPECT_FALSE(nearestGridCell(5, 5, 35.0f, 138.0f, 10, 35.01, 138.5, row, col));
}

TEST(GaugeList, RefusesWhatItCannotUse) {
  TempDir dir;
  using namespace std::string_literals;  // texts holding a NUL byte
  struct Case {
    std::string text;
    const char* line;
  } cases[] = {
      {"", "holds no gauge"},
      {"name,lat,lon\n", "holds no gauge"},
      {"a,35.1\n", "line 1: expected 3 fields (name, lat, lon), found 2"},
      {"a,35.1,138,4\n", "line 1: expected 3 fields (name, lat, lon), found 4"},
      {"a,35.1,138\nb,x,138\n", "line 2: latitude 'x' is not a number"},
      {"a,35.1,138e\n", "line 1: longitude '138e' is not a number"},
      {"a,35.1,138\n\na,35.2,138.1\n", "line 3: the name a is used twice"},
      {",35.1,138\n", "line 1: the name is empty"},
      {"\"a\"\"b\",35.1,138\n", "line 1: a name may not hold a quote"},
      {"\"a, b\",35.1,138\n", "line 1: a name may not hold a comma"},
      {"\"a\nb\",35.1,138\n", "line 1: a name may not hold a line break"},
      {"\"a\" b,35.1,138\n", "line 1: text after a closing quote"},
      {"a,35.1,138\n\"b,35.1,138\n", "line 2: a quote opened there is not closed"},
      // The series CSV and its readers end a name at a NUL byte.
      {"a,35.1,138\nb\0c,35.1,138\n"s, "line 2: holds a NUL byte"},
      {"a,35.1\0 9,138\n"s, "line 1: holds a NUL byte"},
      // A quoted field's line breaks are shown escaped: the refusal stays one line.
      {"a,35.1,\"\n\n1,\"\n", "line 1: longitude '\\n\\n1,' is not a number"},
  };
  for (const Case& k : cases) {
    writeText(dir / "g.csv", k.text);
    const std::string path = (dir / "g.csv").string();
    try {
      readGaugeList(path);
      ADD_FAILURE() << "accepted: " << k.text;
    } catch (const Refusal& r) {
      EXPECT_NE(std::string(r.what()).find(k.line), std::string::npos) << r.what();
      EXPECT_EQ(std::string(r.what()).rfind("Gauge file " + path, 0), 0u) << r.what();
      EXPECT_EQ(std::string(r.what()).find('\n'), std::string::npos) << r.what();
    }
  }
  // The names are checked once each (a hash set): many gauges are read in
  // one pass; one more than the most a run takes is refused.
  std::string many = "name,lat,lon\n";
  for (std::size_t i = 0; i <= kMostGauges; ++i) many += "g" + std::to_string(i) + ",35.1,138.2\n";
  writeText(dir / "g.csv", many);
  try {
    readGaugeList((dir / "g.csv").string());
    ADD_FAILURE() << "accepted more than kMostGauges";
  } catch (const Refusal& r) {
    EXPECT_EQ(std::string(r.what()), "Gauge file " + (dir / "g.csv").string() + " line " +
                                         std::to_string(kMostGauges + 2) +
                                         ": more than 100000 gauges; one run takes at most 100000");
  }
  many.resize(many.rfind("g" + std::to_string(kMostGauges) + ","));
  writeText(dir / "g.csv", many);
  EXPECT_EQ(readGaugeList((dir / "g.csv").string()).size(), kMostGauges);

  // As a spreadsheet saves it: a byte-order mark, CR LF, quoted fields.
  writeText(
      dir / "g.csv",
      "\xEF\xBB\xBFname, lat ,lon\r\n up, 35.1 , 138.2\r\n\"down\",\"-1e-3\",138\r\n \"Tone  upper\" ,35,138");
  const auto points = readGaugeList((dir / "g.csv").string());
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].name, "up");
  EXPECT_EQ(points[0].lat, 35.1);
  EXPECT_EQ(points[1].name, "down");
  EXPECT_EQ(points[1].lat, -1e-3);
  EXPECT_EQ(points[2].name, "Tone  upper");
}

TEST(RunRecord, DifferenceNamesEveryDifferingLine) {
  const RecordLines a = {
      {"month", "2000/11"}, {"started", "2000/11"}, {"nChannel", "0.03"}, {"rivers", "1"}};
  const RecordLines b = {
      {"month", "2000/12"}, {"started", "2000/11"}, {"nChannel", "0.05"}, {"rivers", "1 2"}};
  EXPECT_EQ(recordDifference(a, a), "");
  EXPECT_EQ(
      recordDifference(
          a, {{"month", "2001/01"}, {"started", "2000/11"}, {"nChannel", "0.03"}, {"rivers", "1"}}),
      "");
  EXPECT_EQ(recordDifference(a, b), "nChannel 0.03 against 0.05; rivers 1 against 1 2");
}

// The chain case with two gauges: one on the outlet reach, one snapped from
// a point over a cell that is not a river.
struct GaugeRun {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  RunResult run;

  explicit GaugeRun(const std::string& options, const std::string& gauges = "") {
    k.endMonth = 12;
    k.write(dir.path());
    if (!gauges.empty()) writeText(dir / "gauges.csv", gauges);
    run = runIn(dir.path(), KINFLOW_EXE, "", options);
  }
};

// The two routed cells of the chain computed by calling the cell operations
// directly, for November.
struct DirectChain {
  CellGrid grid;
  ROF forcing{};
  explicit DirectChain(const TinyCase& k) {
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
    Cell* chain[2] = {&grid[1][1], &grid[1][2]};
    for (Cell* cell : chain) cell->setUpStreamGrid();
    for (Cell* cell : chain) cell->countNumberOfUpStreamGrid();
    forcing.initialize();
    for (Cell* cell : chain) {
      cell->Set_parameter(0.4, 0.03, 1, 4, 600, 0.6, 6, 10);
      cell->initialize(0.5, 10);
      cell->forcing = &forcing;
    }
    forcing.renewValue(11);
    for (int d = 1; d <= 30; ++d)
      for (int h = 0; h < 24; ++h) forcing.value[d][h] = k.rate(2000, 11, d, h, 0, 0);
    for (Cell* cell : chain) {
      for (int d = 1; d <= 30; ++d) {
        for (int h = 1; h <= 24; ++h) {
          cell->getLateralRunoff(d, h, 10);
          cell->Calculate(d, h, 6);
        }
      }
    }
  }
};

TEST(Gauges, SeriesReadBackAsTheHourlyRecordAndTheRastersDailyMean) {
  // "out" sits on the outlet reach (1,2); "up", over the cell south of the
  // upper reach, snaps to that reach, the only river cell within one cell.
  const GaugeRun g("--gauges gauges.csv --snap 1",
                   "name,lat,lon\nout,35.0125,138.0208\nup,35.0042,138.0125\n");
  ASSERT_EQ(g.run.status, 0) << g.run.out;
  const std::vector<std::string> out = lines(g.run.out);
  for (const char* line :
       {"Gauge out: row 1, column 2 (35.012500, 138.020833), 0.00 cells from the point, river 1, "
        "upstream area 1.408 km2",
        "Gauge up: row 1, column 1 (35.012500, 138.012500), 1.00 cells from the point, river 1, "
        "upstream area 0.704 km2",
        " ./output/200011_gauges.csv", " ./output/200012_gauges.csv"}) {
    EXPECT_EQ(std::count(out.begin(), out.end(), line), 1) << line << "\n" << g.run.out;
  }

  const DirectChain direct(g.k);
  for (int month : {11, 12}) {
    const int days = dayMonth[month - 1];
    const auto rows =
        csv(readFile(g.dir / ("output/2000" + std::to_string(month) + "_gauges.csv")));
    ASSERT_EQ(rows.size(), 1u + 24u * days);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "out", "up"}));
    const auto mean =
        readBinary<float>(g.dir / ("output/2000" + std::to_string(month) + "_dailyDischarge.bin"));
    for (int d = 0; d < days; ++d) {
      float sums[2] = {0.0f, 0.0f};
      for (int h = 0; h < 24; ++h) {
        const auto& row = rows[1 + d * 24 + h];
        char time[32];
        std::snprintf(time, sizeof time, "2000-%02d-%02dT%02d:00", month, d + 1, h);
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], time);
        const float outlet = std::strtof(row[1].c_str(), nullptr);
        const float upper = std::strtof(row[2].c_str(), nullptr);
        sums[0] += outlet;
        sums[1] += upper;
        if (month == 11) {
          EXPECT_EQ(outlet, direct.grid[1][2].GetHourlyFlow(d, h)) << d << " " << h;
          EXPECT_EQ(upper, direct.grid[1][1].GetHourlyFlow(d, h)) << d << " " << h;
        }
      }
      EXPECT_EQ(sums[0] / 24.0f, mean[d * 12 + 6]) << month << "/" << d + 1;
      EXPECT_EQ(sums[1] / 24.0f, mean[d * 12 + 5]) << month << "/" << d + 1;
    }
  }
}

// A FIFO as the gauge file, or at the record a warm start reads, is refused
// with the line of every input that is not a regular file, never waited on.
TEST(Gauges, OnlyRegularFilesAreOpened) {
  for (const std::string options :
       {"--gauges fifo.csv", "--check --gauges fifo.csv", "--gauges folder.csv"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    TinyCase k = TinyCase::chain();
    k.write(dir.path());
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.csv");
    const RunResult run = runIn(dir.path(), KINFLOW_EXE, "timeout 60", options);
    EXPECT_EQ(run.status, 1);
    const auto out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), options.substr(options.rfind(' ') + 1) + ": is not a regular file");
    EXPECT_FALSE(fs::exists(dir / "output/200011_dailyDischarge.bin"));
  }
}

TEST(Gauges, RefusedBeforeAnyResultIsWritten) {
  struct Case {
    std::string options, gauges, line;
  } cases[] = {
      {"--gauges gauges.csv --snap 1", "far,35.0208,138.0042\n",
       "Gauge far of gauges.csv at 35.020800, 138.004200 has no simulated river cell within 1 cells "
       "of row 0, column 0 (--snap sets the radius)"},
      {"--gauges gauges.csv", "far,35.03,138.03\n",
       "Gauge far of gauges.csv at 35.030000, 138.030000 lies outside the grid"},
      {"--gauges gauges.csv --snap 0", "n,35.004,138.004\n",
       "Gauge n of gauges.csv at 35.004000, 138.004000 has no simulated river cell within 0 cells "
       "of row 2, column 0 (--snap sets the radius)"},
      {"--gauges gauges.csv", "o,36,138.01\n",
       "Gauge o of gauges.csv at 36.000000, 138.010000 lies outside the grid"},
      {"--gauges missing.csv", "",
       "Gauge file missing.csv cannot be opened: No such file or directory"},
      {"--gauges gauges.csv", "a,b\n",
       "Gauge file gauges.csv line 1: expected 3 fields (name, lat, lon), found 2"},
      {"--snap x", "", "Option --snap needs a whole number of cells from 0 to 1000"},
      {"--gauges", "", "Option --gauges needs a file"},
      {"--snap 2", "", "Option --snap needs --gauges"},
      {"--check --gauges gauges.csv --snap 1", "far,35.0208,138.0042\n",
       "Gauge far of gauges.csv at 35.020800, 138.004200 has no simulated river cell within 1 cells "
       "of row 0, column 0 (--snap sets the radius)"},
  };
  for (const Case& k : cases) {
    const GaugeRun g(k.options, k.gauges);
    EXPECT_EQ(g.run.status, 1) << k.options;
    const auto out = lines(g.run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), k.line);
    EXPECT_FALSE(fs::exists(g.dir / "output/200011_dailyDischarge.bin")) << k.options;
  }
}

// Without the new options the console and the result files are those of a
// plain run; the run records lie beside ./output, not in it.
TEST(Gauges, OptionsLeaveTheResultsAndTheirConsoleLinesAlone) {
  const GaugeRun plain("");
  const GaugeRun both("--gauges gauges.csv --water-balance", "g,35.0125,138.0208\n");
  ASSERT_EQ(plain.run.status, 0);
  ASSERT_EQ(both.run.status, 0) << both.run.out;
  std::vector<std::string> kept;
  for (const std::string& line : lines(both.run.out)) {
    if (line.rfind("Gauge ", 0) != 0 && line.find("_gauges.csv") == std::string::npos &&
        line.find("_waterBalance.csv") == std::string::npos) {
      kept.push_back(line);
    }
  }
  EXPECT_EQ(kept, lines(plain.run.out));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(plain.dir / "output"))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "200011_dailyDischarge.bin", "200011_maxDischargeInDay.bin",
                       "200012_dailyDischarge.bin", "200012_maxDischargeInDay.bin"}));
  for (const char* record : {"runRecords/200011.txt", "runRecords/200012.txt"}) {
    EXPECT_EQ(readFile(plain.dir / record), readFile(both.dir / record)) << record;
  }
  for (const std::string& name : names) {
    EXPECT_EQ(readFile(plain.dir / "output" / name), readFile(both.dir / "output" / name)) << name;
  }
}

// The outputs read the store after each day's join: eight rivers advanced
// side by side give the same gauge series and balances whatever the threads.
TEST(Gauges, SeriesAndBalanceAreTheSameForAnyThreadCount) {
  TinyCase k = TinyCase::riverRows(10, 12, "0.03");
  k.startMonth = 1;
  k.endMonth = 2;
  std::vector<std::string> files[3];
  for (int threads = 1; threads <= 3; ++threads) {
    TempDir dir;
    k.write(dir.path());
    writeText(dir / "gauges.csv", "a,35.04,138.05\nb,35.02,138.09\n");
    const RunResult run =
        runIn(dir.path(), KINFLOW_EXE, "OMP_NUM_THREADS=" + std::to_string(threads),
              "--gauges gauges.csv --water-balance");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* name : {"output/200001_gauges.csv", "output/200002_gauges.csv",
                             "output/200001_waterBalance.csv", "output/200002_waterBalance.csv"}) {
      files[threads - 1].push_back(readFile(dir / name));
    }
  }
  EXPECT_EQ(csv(files[0][1]).size(), 1u + 24u * 28u);
  EXPECT_EQ(csv(files[0][3]).size(), 1u + 8u + 1u);  // header, rivers 1-8, total
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

// A chain under constant runoff, started far from its steady state: what the
// balance leaves over is the scheme's own error, a small share of the inflow,
// and it shrinks as the chain settles.
TEST(WaterBalance, ClosesOnAChainUnderConstantRunoff) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.endYear = 2001;
  k.endMonth = 1;
  k.rate = [](int, int, int, int, int, int) { return 2.0f; };
  k.write(dir.path());
  const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", "--water-balance");
  ASSERT_EQ(run.status, 0) << run.out;
  double previous = 1.0;
  for (const char* month : {"200011", "200012", "200101"}) {
    const auto rows = csv(readFile(dir / ("output/" + std::string(month) + "_waterBalance.csv")));
    ASSERT_EQ(rows.size(), 3u) << month;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"river", "lateral_inflow_m3", "upstream_inflow_m3",
                                                 "outflow_m3", "storage_change_m3", "residual_m3",
                                                 "residual_share_of_inflow"}));
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[2][0], "total");
    const double lateral = std::stod(rows[1][1]), out = std::stod(rows[1][3]);
    const double change = std::stod(rows[1][4]), residual = std::stod(rows[1][5]);
    // 2 mm/h over both cells of the chain, each 926.886 m north to south.
    Cell cell{};
    cell.setElevation(1, 1, 3, 4, 35.0f, 138.0f, 10, 0.0f);
    const int days = month[5] == '1' && month[4] == '1' ? 30 : 31;
    EXPECT_NEAR(lateral, 2 * 0.002 * 926.886 * cell.cellWidth * 24 * days, 1e-8 * lateral);
    EXPECT_NEAR(residual, lateral - out - change, 1e-6 * lateral);
    const double share = std::fabs(residual / lateral);
    EXPECT_LT(share, 1e-3) << month;
    EXPECT_LE(share, previous) << month;
    previous = share;
  }
}

}  // namespace

namespace {

using namespace testing_support;

// The record a warm start reads is an input like any other: a FIFO there is
// refused, never waited on.
TEST(WarmStart, RecordThatIsNotRegularIsRefused) {
  TempDir dir;
  TinyCase k = TinyCase::chain();
  k.endMonth = 12;
  k.write(dir.path());
  fs::create_directories(dir / "restart");
  ASSERT_EQ(runIn(dir.path(), KINFLOW_EXE).status, 0);
  k.startMonth = 12;
  writeText(dir / "param.dat", k.paramText());
  fs::remove(dir / "runRecords/200011.txt");
  ASSERT_EQ(mkfifo((dir / "runRecords/200011.txt").c_str(), 0600), 0);
  const RunResult run = runIn(dir.path(), KINFLOW_EXE, "timeout 60");
  EXPECT_EQ(run.status, 1);
  const auto out = lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "./runRecords/200011.txt: is not a regular file");
}

std::size_t pagesOf(const fs::path& file) { return (fs::file_size(file) + 4095) / 4096; }

// A disk that fills up as December's water balance is written: December's
// rasters and gauge series, complete by then, are not left under their names
// without a record; November's set and record stay.
TEST(MonthSet, FullDiskAtTheWaterBalanceWritesNothingOfTheMonth) {
  const std::string options = "--gauges gauges.csv --water-balance";
  const std::string gauges = "name,lat,lon\nout,35.0125,138.0208\nup,35.0042,138.0125\n";
  TempDir whole;
  TinyCase k = TinyCase::chain();
  k.endMonth = 12;
  k.write(whole.path());
  writeText(whole / "gauges.csv", gauges);
  const RunResult reference = runIn(whole.path(), KINFLOW_EXE, "", options);
  ASSERT_EQ(reference.status, 0) << reference.out;
  // Pages of tmpfs: all of November, December's rasters and gauge series.
  std::size_t pages = 0;
  for (const char* name :
       {"200011_dailyDischarge.bin", "200011_maxDischargeInDay.bin", "200011_gauges.csv",
        "200011_waterBalance.csv", "200012_dailyDischarge.bin", "200012_maxDischargeInDay.bin",
        "200012_gauges.csv"}) {
    pages += pagesOf(whole / "output" / name);
  }

  TempDir dir;
  k.write(dir.path());
  writeText(dir / "gauges.csv", gauges);
  if (geteuid() != 0 || std::system(("mount -t tmpfs -o size=" + std::to_string(pages * 4096) +
                                     " tmpfs '" + (dir / "output").string() + "' 2>/dev/null")
                                        .c_str()) != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
  }
  const RunResult run = runIn(dir.path(), KINFLOW_EXE, "", options);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "output"))
    left.push_back(e.path().filename().string());
  std::map<std::string, std::string> november;
  for (const std::string& name : left) november[name] = readFile(dir / "output" / name);
  std::system(("umount '" + (dir / "output").string() + "'").c_str());

  EXPECT_EQ(run.status, 1);
  const auto out = lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(
      out.back(),
      "Water balance ./output/200012_waterBalance.csv cannot be written: No space left on device");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"200011_dailyDischarge.bin", "200011_gauges.csv",
                                      "200011_maxDischargeInDay.bin", "200011_waterBalance.csv"}));
  for (const auto& [name, bytes] : november)
    EXPECT_TRUE(bytes == readFile(whole / "output" / name)) << name;
  EXPECT_TRUE(fs::exists(dir / "runRecords/200011.txt"));
  EXPECT_FALSE(fs::exists(dir / "runRecords/200012.txt"));
}

}  // namespace
