// The forcing grid: coordinates, carry-over, the monthly readers and the
// nearest-cell attachment; and the routing levels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/console.h"
#include "reference/Cell.h"
#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "test_support.h"

using namespace kinflow;

namespace {

using namespace testing_support;

// Runs each test inside its own temporary directory: the readers use ./input.
class InCaseDirectory : public testing::Test {
 protected:
  // Remembers the working directory and moves into the temporary one, because the readers open
  // ./input relative to the current directory. TearDown moves back before the fixture is
  // destroyed.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  TempDir dir_;
  fs::path previous_;
};

// Builds inRow rows of inCol cells with centres from latitude 30.05 and longitude 138.05 in steps
// of 0.1 degrees, then initializes every cell. Row index runs with latitude and column index with
// longitude.
ForcingGrid makeForcingGrid(int inRow, int inCol) {
  ForcingGrid grid;
  for (int r = 0; r < inRow; ++r) grid.emplace_back(inCol);
  setForcingCoordinates(grid, inRow, inCol, 0.1f, 0.1f, 138.05f, 30.05f);
  for (auto& row : grid) {
    for (ROF& cell : row) cell.initialize();
  }
  return grid;
}

// A month of distinct values: v(d, h, r, c) identifies its place.
float sample(int d, int h, int r, int c) { return d * 1.0f + h * 0.03125f + r * 100.0f + c * 0.5f; }

// Lists the values in file order: day, hour, row, column, with column fastest. Days run from 1, so
// the vector holds days*24*inRow*inCol floats, for example 31*24*2*3 = 4464.
std::vector<float> binaryMonth(int days, int inRow, int inCol) {
  std::vector<float> values;
  for (int d = 1; d <= days; ++d)
    for (int h = 0; h < 24; ++h)
      for (int r = 0; r < inRow; ++r)
        for (int c = 0; c < inCol; ++c) values.push_back(sample(d, h, r, c));
  return values;
}

TEST(ForcingGrid, CoordinatesAndLongitudeWrap) {
  ForcingGrid grid = makeForcingGrid(3, 2);
  EXPECT_EQ(grid[2][1].lat, 2.0f * 0.1f + 30.05f);
  EXPECT_EQ(grid[2][1].lon, 1.0f * 0.1f + 138.05f);
  EXPECT_EQ(grid[2][1].row, 2);
  EXPECT_EQ(grid[2][1].col, 1);

  struct Case {
    float in, stored;
  };
  // A longitude above 180 is shifted down by 360 once: 180.5 becomes -179.5 and 600 becomes 240.
  // Exactly 180 and values below -180, such as -190, are stored as given.
  for (const Case& k : {Case{180.0f, 180.0f}, Case{180.5f, -179.5f}, Case{-190.0f, -190.0f},
                        Case{600.0f, 240.0f}}) {
    ROF cell{};
    const float lat = 1.0f;
    cell.setInformation(&lat, &k.in, 0, 0);
    EXPECT_EQ(cell.lon, k.stored) << k.in;
    EXPECT_EQ(cell.lat, 1.0f);
  }
}

TEST(ForcingGrid, CarryOverTakesThePreviousMonthsLastDay) {
  // Indexed by the month being loaded, each entry is the length of the month before it. January
  // takes December's day 31 and March takes day 28, since February never has 29. Only day 0
  // changes; the other days, sampled at hour 7, stay as they were.
  const int expectedDay[13] = {0, 31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
  for (int month = 1; month <= 12; ++month) {
    ROF cell{};
    for (int d = 0; d < kForcingDays; ++d)
      for (int h = 0; h < 24; ++h) cell.value[d][h] = d * 100.0f + h;
    cell.renewValue(month);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(cell.value[0][h], expectedDay[month] * 100.0f + h);
    for (int d = 1; d < kForcingDays; ++d) EXPECT_EQ(cell.value[d][7], d * 100.0f + 7);
  }
}

TEST(ForcingFiles, Names) {
  // The year is zero-padded to four digits and the month to two. Row and column in the per-cell
  // name are padded to three.
  EXPECT_EQ(binaryForcingName(2001, 3), "./input/200103_rain.bin");
  EXPECT_EQ(binaryForcingName(987, 7), "./input/098707_rain.bin");
  EXPECT_EQ(textForcingName(2001, 3), "./input/200103_rain.dat");
  EXPECT_EQ(cellForcingName(2001, 3, 5, 12), "./input/200103_005_012_rain.dat");
}

TEST_F(InCaseDirectory, BinaryMonthGoesToItsCellsInFileOrder) {
  ForcingGrid grid = makeForcingGrid(2, 3);
  writeBinary(fs::path("input/200001_rain.bin"), binaryMonth(31, 2, 3));
  testing::internal::CaptureStdout();
  read2DValueGrads(grid, 2000, 1, 2, 3);
  // The binary reader prints the name of the file it opens. Days land at index 1 onward because
  // index 0 holds the carry-over day.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "./input/200001_rain.bin\n");
  // The first six floats are day 1, hour 0 of row 0 (south) then row 1.
  const std::vector<float> file = binaryMonth(31, 2, 3);
  // file[2] is row 0, column 2, and file[3] is row 1, column 0, so columns run fastest. file[6] is
  // hour 1 of row 0, coming after all six cells of hour 0.
  EXPECT_EQ(grid[0][0].value[1][0], file[0]);
  EXPECT_EQ(grid[0][2].value[1][0], file[2]);
  EXPECT_EQ(grid[1][0].value[1][0], file[3]);
  EXPECT_EQ(grid[0][0].value[1][1], file[6]);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      for (int d = 1; d <= 31; ++d)
        for (int h = 0; h < 24; ++h) ASSERT_EQ(grid[r][c].value[d][h], sample(d, h, r, c));
  for (int h = 0; h < 24; ++h) EXPECT_EQ(grid[1][2].value[0][h], 0.0f);  // first month: zeros
}

// A 30-day month after a 31-day month: day 0 is the 31st, which also stays
// in day 31; February holds 28 days in every year (a file of 29 is refused,
// see BadForcingFilesAreRefused).
TEST_F(InCaseDirectory, MonthsFollowOneAnother) {
  // 2004 is a leap year, yet its February file holds 28 days and is read as such.
  ForcingGrid grid = makeForcingGrid(1, 2);
  writeBinary(fs::path("input/200003_rain.bin"), binaryMonth(31, 1, 2));
  std::vector<float> april = binaryMonth(30, 1, 2);
  for (float& v : april) v += 1000.0f;
  writeBinary(fs::path("input/200004_rain.bin"), april);
  writeBinary(fs::path("input/200402_rain.bin"), binaryMonth(28, 1, 2));

  testing::internal::CaptureStdout();
  read2DValueGrads(grid, 2000, 3, 1, 2);
  read2DValueGrads(grid, 2000, 4, 1, 2);
  // April writes only days 1 to 30. Day 31 therefore still holds March's 31st, which is also what
  // April's carry-over copied into day 0.
  for (int h = 0; h < 24; ++h) {
    EXPECT_EQ(grid[0][1].value[0][h], sample(31, h, 0, 1));
    EXPECT_EQ(grid[0][1].value[31][h], sample(31, h, 0, 1));
    EXPECT_EQ(grid[0][1].value[30][h], sample(30, h, 0, 1) + 1000.0f);
  }
  // February's carry-over copies day 31, still March's, into day 0. Its 28 days overwrite days 1
  // to 28, and day 29 keeps April's value.
  read2DValueGrads(grid, 2004, 2, 1, 2);
  // Discards the file names printed by the three reads.
  testing::internal::GetCapturedStdout();
  for (int h = 0; h < 24; ++h) {
    EXPECT_EQ(grid[0][0].value[0][h], sample(31, h, 0, 0));  // February loads after a 31-day month
    EXPECT_EQ(grid[0][0].value[28][h], sample(28, h, 0, 0));
    EXPECT_EQ(grid[0][0].value[29][h], sample(29, h, 0, 0) + 1000.0f);  // April's, untouched
  }
}

// The same month as binary and as grid text (north row first) loads the same.
TEST_F(InCaseDirectory, TextAndBinaryMonthsLoadIdentically) {
  const int inRow = 2, inCol = 2;
  writeBinary(fs::path("input/200102_rain.bin"), binaryMonth(28, inRow, inCol));
  std::ostringstream text;
  text.precision(9);  // enough digits for a float to read back exactly
  for (int d = 1; d <= 28; ++d) {
    for (int h = 0; h < 24; ++h) {
      // Each hour starts with six integers: year, month, day, hour and two more, here -7 and 99,
      // which still load. Grid rows follow north first, from the highest row index down.
      text << 2001 << " " << 2 << " " << d << " " << h << " " << -7 << " " << 99 << "\n";
      for (int r = inRow - 1; r >= 0; --r) {
        for (int c = 0; c < inCol; ++c) text << sample(d, h, r, c) << (c + 1 < inCol ? " " : "\n");
      }
    }
  }
  writeText(fs::path("input/200102_rain.dat"), text.str());

  ForcingGrid fromBinary = makeForcingGrid(inRow, inCol);
  ForcingGrid fromText = makeForcingGrid(inRow, inCol);
  testing::internal::CaptureStdout();
  read2DValueGrads(fromBinary, 2001, 2, inRow, inCol);
  read2DValueAsc(fromText, 2001, 2, inRow, inCol);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "./input/200102_rain.bin\n./input/200102_rain.dat\n");
  for (int r = 0; r < inRow; ++r)
    for (int c = 0; c < inCol; ++c)
      for (int d = 0; d < kForcingDays; ++d)
        for (int h = 0; h < 24; ++h)
          ASSERT_EQ(fromBinary[r][c].value[d][h], fromText[r][c].value[d][h]);
}

// In a 6x13 grid, cell (5,12) is the last. Its file holds, for each hour, a line of four integers
// followed by one value. readValue prints nothing and fills only that cell, so its neighbour keeps
// zeros.
TEST_F(InCaseDirectory, PerCellTextFileLoadsOneRecordSilently) {
  ForcingGrid grid = makeForcingGrid(6, 13);
  std::ostringstream text;
  text.precision(9);  // enough digits for a float to read back exactly
  for (int d = 1; d <= 31; ++d)
    for (int h = 0; h < 24; ++h) text << "1 2 3 4\n" << sample(d, h, 5, 12) << "\n";
  writeText(fs::path("input/200103_005_012_rain.dat"), text.str());
  testing::internal::CaptureStdout();
  grid[5][12].readValue(2001, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(grid[5][12].value[31][23], sample(31, 23, 5, 12));
  EXPECT_EQ(grid[5][12].value[1][0], sample(1, 0, 5, 12));
  EXPECT_EQ(grid[5][11].value[1][0], 0.0f);
}

// The line a reader refuses with, or "" when it does not refuse.
template <typename Read>
std::string refusalOf(Read read) {
  // Only Refusal is caught and its message returned. Any other exception escapes and fails the
  // test.
  try {
    read();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "";
}

// Bad forcing files are refused with one line saying where.
TEST_F(InCaseDirectory, BadForcingFilesAreRefused) {
  // A 31-day month on a 2x3 grid needs 31*24*2*3*4 = 17856 bytes. Dropping one float leaves 17852,
  // which is refused.
  ForcingGrid grid = makeForcingGrid(2, 3);
  std::vector<float> shortMonth = binaryMonth(31, 2, 3);
  shortMonth.resize(shortMonth.size() - 1);
  writeBinary(fs::path("input/200001_rain.bin"), shortMonth);
  // The second line is day 1, hour 1, and its third value is x. With the north row first, that
  // value is reported as row 1, column 2.
  writeText(fs::path("input/200001_rain.dat"),
            "1 2 3 4 5 6 0.5 0.5 0.5 0.5 0.5 0.5\n"
            "1 2 3 4 5 6 0.5 0.5 x 0.5 0.5 0.5\n");
  // This file has one line of five integers, one short of the six-integer header, so it is refused
  // at integer 6 of day 1, hour 0.
  writeText(fs::path("input/200002_rain.dat"), "1 2 3 4 5\n");
  // The four integers and 0.5 fill day 1, hour 0. Hour 1 then finds nothing, so its first integer
  // is reported missing.
  writeText(fs::path("input/200001_000_000_rain.dat"), "1 2 3 4 0.5\n");

  using testing::MatchesRegex;
  EXPECT_THAT(refusalOf([&] { read2DValueGrads(grid, 2000, 1, 2, 3); }),
              MatchesRegex("./input/200001_rain.bin: expected 17856 bytes .* found 17852"));
  // Month 5 has no file, and the refusal for that is a fixed message without a file name.
  EXPECT_EQ(refusalOf([&] { read2DValueGrads(grid, 2000, 5, 2, 3); }), "ROF file cannot open.");
  // A value more than the month: a file on another grid, not read as this one.
  writeBinary(fs::path("input/200003_rain.bin"), binaryMonth(31, 2, 3));
  std::ofstream(fs::path("input/200003_rain.bin"), std::ios::app | std::ios::binary)
      .write("\0\0\0\0", 4);
  EXPECT_EQ(refusalOf([&] { read2DValueGrads(grid, 2000, 3, 2, 3); }),
            "./input/200003_rain.bin: expected 17856 bytes (31 days x 24 hours x 2 x 3 values of 4 "
            "bytes), found 17860");
  // A 29-day February, 29*24*6*4 = 16704 bytes, is refused against the 28-day size of 16128.
  writeBinary(fs::path("input/200802_rain.bin"), binaryMonth(29, 2, 3));
  EXPECT_EQ(refusalOf([&] { read2DValueGrads(grid, 2008, 2, 2, 3); }),
            "./input/200802_rain.bin: expected 16128 bytes (28 days x 24 hours x 2 x 3 values of 4 "
            "bytes), found 16704");
  EXPECT_THAT(refusalOf([&] { read2DValueAsc(grid, 2000, 1, 2, 3); }),
              MatchesRegex(".*200001_rain.dat: day 1, hour 1: value 3 \\(row 1, column 2\\) is "
                           "missing or not a number"));
  EXPECT_THAT(refusalOf([&] { read2DValueAsc(grid, 2000, 2, 2, 3); }),
              MatchesRegex(
                  ".*200002_rain.dat: day 1, hour 0: integer 6 of 6 is missing or not an integer"));
  EXPECT_THAT(
      refusalOf([&] { grid[0][0].readValue(2000, 1); }),
      MatchesRegex(
          ".*200001_000_000_rain.dat: day 1, hour 1: integer 1 of 4 is missing or not an integer"));
  EXPECT_EQ(refusalOf([&] { grid[1][1].readValue(2000, 1); }), "ROF file cannot open.");
}

// A FIFO would block the open for ever, a directory opens and reads as empty:
// no reader opens anything but a regular file.
TEST_F(InCaseDirectory, ForcingThatIsNotARegularFileIsNotOpened) {
  ForcingGrid grid = makeForcingGrid(2, 3);
  fs::create_directories("input");
  // Both monthly readers and the per-cell reader meet a non-regular file here.
  // binaryForcingProblem returns the same text instead of throwing.
  ASSERT_EQ(mkfifo("input/200001_rain.bin", 0600), 0);
  ASSERT_EQ(mkfifo("input/200001_rain.dat", 0600), 0);
  fs::create_directory("input/200001_000_000_rain.dat");
  EXPECT_EQ(refusalOf([&] { read2DValueGrads(grid, 2000, 1, 2, 3); }),
            "./input/200001_rain.bin: is not a regular file");
  EXPECT_EQ(refusalOf([&] { read2DValueAsc(grid, 2000, 1, 2, 3); }),
            "./input/200001_rain.dat: is not a regular file");
  EXPECT_EQ(refusalOf([&] { grid[0][0].readValue(2000, 1); }),
            "./input/200001_000_000_rain.dat: is not a regular file");
  EXPECT_EQ(binaryForcingProblem("./input/200001_rain.bin", 1, 2, 3),
            "./input/200001_rain.bin: is not a regular file");
}

TEST(ForcingAttachment, NearestEligibleCellFirstInRowMajorOrderOnTies) {
  ForcingGrid grid;
  for (int r = 0; r < 2; ++r) grid.emplace_back(2);
  // Centres at (0,0) (0,2) (2,0) (2,2) degrees; the cell sits at (1, 1).
  setForcingCoordinates(grid, 2, 2, 2.0f, 2.0f, 0.0f, 0.0f);
  for (auto& row : grid)
    for (ROF& f : row) f.initialize();
  Cell cell{};
  cell.latSec = 3600.0f;
  cell.lonSec = 3600.0f;
  cell.setNULL();

  cell.setROFCell(grid, 2, 2);
  EXPECT_EQ(cell.forcing, &grid[0][0]);  // four-way tie

  // Day 1, hour 0 decides eligibility here. -999.5, -9999 and -1000 count as missing, while -999.0
  // counts as data.
  grid[0][0].value[1][0] = -999.5f;  // missing
  grid[0][1].value[1][0] = -999.0f;  // still data
  cell.setROFCell(grid, 2, 2);
  EXPECT_EQ(cell.forcing, &grid[0][1]);

  grid[0][1].value[1][0] = -9999.0f;
  // At 3500 seconds (about 0.972 degrees), centre (1,0) at longitude 0 is nearer than (1,1) at 2.
  // Both cells of row 0 are missing, so (1,0) is chosen.
  cell.lonSec = 3500.0f;  // a little west: (1,0) is now nearer than (1,1)
  cell.setROFCell(grid, 2, 2);
  EXPECT_EQ(cell.forcing, &grid[1][0]);

  // Nothing eligible: the link stays as it was.
  for (auto& row : grid)
    for (ROF& f : row) f.value[1][0] = -1000.0f;
  // When no forcing cell is eligible, a fresh cell keeps forcing as nullptr and an attached cell
  // keeps its earlier link.
  Cell lonely{};
  lonely.setNULL();
  lonely.setROFCell(grid, 2, 2);
  EXPECT_EQ(lonely.forcing, nullptr);
  cell.setROFCell(grid, 2, 2);
  EXPECT_EQ(cell.forcing, &grid[1][0]);
}

// With one eligible forcing cell, that cell is taken however far it lies from the cell placed by
// setElevation.
TEST(ForcingAttachment, FarAwaySingleCellStillServes) {
  ForcingGrid grid;
  grid.emplace_back(1);
  const float lat = -40.0f, lon = 100.0f;
  grid[0][0].setInformation(&lat, &lon, 0, 0);
  grid[0][0].initialize();
  Cell cell{};
  cell.setElevation(3, 3, 10, 10, 35.0f, 138.0f, 10, 0.0f);
  cell.setNULL();
  cell.setROFCell(grid, 1, 1);
  EXPECT_EQ(cell.forcing, &grid[0][0]);
}

}  // namespace
