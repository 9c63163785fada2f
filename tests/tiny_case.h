// A hand-made case small enough to follow on paper, written to a directory
// the way a user lays one out: param.dat, topoData/, input/, output/.
#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/calendar.h"
#include "test_support.h"

using namespace kinflow;

namespace testing_support {

struct TinyCase {
  // param.dat, in file order.
  int topoScale = 10;
  int nCol = 4, nRow = 3;
  std::string swLon = "138.0", swLat = "35.0";
  int inCol = 1, inRow = 1;
  std::string lonRes = "0.1", latRes = "0.1", inLon0 = "138.05", inLat0 = "35.05";
  int inputInterval = 3600;
  int startYear = 2000, endYear = 2000, startMonth = 11, endMonth = 11;
  int timeStep = 600, spaceSteps = 4;
  std::string weight = "0.6", nSlope = "0.4", nChannel = "0.03";
  int areaThreshold = 1;
  std::string initRunoff = "0.5";
  // The forcing files' month lengths (a run with --calendar standard reads 29
  // days of a leap February).
  CalendarKind calendar = CalendarKind::Model;

  // Rasters by grid row (row 0 north), each nRow x nCol.
  std::vector<float> dem;
  std::vector<int> flowDir, flowAcc, riverNum;
  std::string riverList = "1 0 0 0 0 0 0.0 0.0\n";

  // Runoff rate of forcing cell (r, c) at day d (1-based), hour h (0-based).
  std::function<float(int year, int month, int d, int h, int r, int c)> rate =
      [](int, int, int d, int h, int, int) { return 0.5f + 0.25f * ((d * 24 + h) % 7); };

  // The chain of the tests: row 1 drains east, (1,1) -> (1,2) -> border (1,3).
  static TinyCase chain() {
    TinyCase k;
    k.dem = {10, 9, 8, 7, 10, 9, 8, 7, 10, 9, 8, 7};
    k.flowDir = {0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0};
    k.flowAcc = {1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1};
    k.riverNum = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
    return k;
  }

  // Rows of rivers draining east over a 2 x 2 forcing grid: river r fills
  // grid row r, flowAcc is the column, so every level spans many grid rows
  // and threads share each level.
  static TinyCase riverRows(int nRow, int nCol, const std::string& lonRes) {
    TinyCase k;
    k.nRow = nRow;
    k.nCol = nCol;
    k.inRow = 2;
    k.inCol = 2;
    k.lonRes = lonRes;
    k.latRes = "0.03";
    k.inLon0 = "138.02";
    k.inLat0 = "35.02";
    k.areaThreshold = 4;
    for (int r = 0; r < nRow; ++r) {
      for (int c = 0; c < nCol; ++c) {
        const bool interior = r > 0 && r < nRow - 1 && c > 0 && c < nCol - 1;
        k.dem.push_back(100.0f - 3.0f * c + 0.5f * r);
        k.flowDir.push_back(interior ? 3 : 0);
        k.flowAcc.push_back(interior || c == nCol - 1 ? c : 1);
        k.riverNum.push_back(r > 0 && r < nRow - 1 ? r : 0);
      }
    }
    k.riverList.clear();
    for (int r = 1; r < nRow - 1; ++r) k.riverList += std::to_string(r) + " 0 0 0 0 0 0 0\n";
    k.rate = [](int, int month, int d, int h, int r, int c) {
      return static_cast<float>((d * 24 + h + 7 * r + 3 * c) % 11) * 0.75f + month;
    };
    return k;
  }

  std::string paramText() const {
    std::ostringstream t;
    t << topoScale << "\n"
      << nCol << " " << nRow << "\n"
      << swLon << " " << swLat << "\n"
      << inCol << " " << inRow << "\n"
      << lonRes << " " << latRes << "\n"
      << inLon0 << "\n"
      << inLat0 << "\n"
      << inputInterval << "\n"
      << startYear << " " << endYear << " " << startMonth << " " << endMonth << "\n"
      << timeStep << " " << spaceSteps << " " << weight << "\n"
      << nSlope << " " << nChannel << " " << areaThreshold << "\n"
      << initRunoff << "\n";
    return t.str();
  }

  template <typename T>
  std::vector<T> southFirst(const std::vector<T>& byRow) const {
    std::vector<T> file;
    for (int r = nRow - 1; r >= 0; --r)
      for (int c = 0; c < nCol; ++c) file.push_back(byRow[r * nCol + c]);
    return file;
  }

  std::vector<float> forcingMonth(int year, int month) const {
    std::vector<float> values;
    for (int d = 1; d <= monthLength(year, month, calendar); ++d)
      for (int h = 0; h < 24; ++h)
        for (int r = 0; r < inRow; ++r)
          for (int c = 0; c < inCol; ++c) values.push_back(rate(year, month, d, h, r, c));
    return values;
  }

  // (year, month) of every month of the span.
  std::vector<std::pair<int, int>> months() const {
    std::vector<std::pair<int, int>> span;
    for (int m = startMonth; m <= 12 * (endYear - startYear) + endMonth; ++m)
      span.emplace_back(startYear + (m - 1) / 12, (m - 1) % 12 + 1);
    return span;
  }

  void write(const fs::path& dir) const {
    writeText(dir / "param.dat", paramText());
    writeText(dir / "topoData/riverNumList.dat", riverList);
    writeBinary(dir / "topoData/modDem.bin", southFirst(dem));
    writeBinary(dir / "topoData/flowDir.bin", southFirst(flowDir));
    writeBinary(dir / "topoData/flowAcc.bin", southFirst(flowAcc));
    writeBinary(dir / "topoData/riverNum.bin", southFirst(riverNum));
    for (const auto& [year, month] : months()) {
      char name[32];
      std::snprintf(name, sizeof name, "input/%04d%02d_rain.bin", year, month);
      writeBinary(dir / name, forcingMonth(year, month));
    }
    fs::create_directories(dir / "output");
  }
};

}  // namespace testing_support
