// Reading a finished run's monthly result rasters back: the months of the
// run, the grid's cell centres, and checked access to the raster files.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "case/run_parameters.h"

namespace kinflow {

struct ResultMonth {
  int year;
  int month;  // 1..12
  int days;   // layers in each of the month's two rasters
};

// Lat/lon axes of the grid. Index i of `lat` is file row i of a raster layer
// (southernmost first), which is grid row nRow - 1 - i; index j of `lon` is
// column j. Both hold the simulator's own cell centres in degrees.
struct GridAxes {
  std::vector<double> lat;  // ascending
  std::vector<double> lon;  // ascending
  double cellDeg = 0.0;     // cell size, degrees, in both directions
};

struct GridCell {
  int row;  // grid row, 0 = northernmost
  int col;  // 0 = westernmost
};

enum class Raster { DailyMean, DailyMax };

// Raster file name as the simulator writes it, e.g. "200101_dailyDischarge.bin"
// (the year right-aligned in four places, as the simulator pads it).
std::string rasterName(const ResultMonth& m, Raster kind);

// Long month name, e.g. "January".
const char* monthName(int month);

// The number of months of [start, end]; 0 or less when the end comes first.
long long spanMonths(const RunParameters& p);

// The months of [start, end] in the order the simulator runs them, made as
// they are visited: a span of absurd length costs nothing before its first
// missing raster is found.
class MonthSpan {
 public:
  class Iterator {
   public:
    Iterator(int startYear, int startMonth, long long k, CalendarKind calendar)
        : startYear_(startYear), startMonth_(startMonth), k_(k), calendar_(calendar) {}
    ResultMonth operator*() const;
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return k_ != other.k_; }

   private:
    int startYear_;
    int startMonth_;
    long long k_;
    CalendarKind calendar_;
  };

  MonthSpan() = default;
  explicit MonthSpan(const RunParameters& p);
  // `calendar`: the months' lengths, those of the run that wrote them.
  MonthSpan(int startYear, int startMonth, long long count,
            CalendarKind calendar = CalendarKind::Model)
      : startYear_(startYear), startMonth_(startMonth), count_(count), calendar_(calendar) {}
  Iterator begin() const { return {startYear_, startMonth_, 0, calendar_}; }
  Iterator end() const { return {startYear_, startMonth_, count_, calendar_}; }
  CalendarKind calendar() const { return calendar_; }
  ResultMonth front() const { return *begin(); }
  long long size() const { return count_; }
  bool empty() const { return count_ <= 0; }

 private:
  int startYear_ = 0;
  int startMonth_ = 1;
  long long count_ = 0;
  CalendarKind calendar_ = CalendarKind::Model;
};

// The longest span the tools read: its days still fit an int.
inline constexpr long long kMaxMonths = 2147483647LL / 31;

GridAxes gridAxes(const RunParameters& p);

// The cell whose centre is nearest in latitude and in longitude. A point on
// the edge between two cells goes to the northern or eastern one. False, with
// `error` set, for a point more than half a cell outside the grid.
bool nearestCell(const GridAxes& axes, double lat, double lon, GridCell& cell, std::string& error);

// A run's results in a case directory: ./param.dat and ./output.
class ResultSet {
 public:
  // Loads the parameters and the span; false with one line in `error` when
  // param.dat is unusable, the span holds no month or more than kMaxMonths,
  // or a month's raster could not have a representable size.
  bool load(const std::string& caseDir, std::string& error);

  // Settles which months are read, from the run records beside the results
  // (./runRecords/YYYYMM.txt). `range` is "FROM..TO" (YYYYMM each) or
  // empty for the run's months that are present: those of param.dat's span
  // up to the last one completed, preceded by the months of the run that a
  // warm start continued. Every month chosen must have a record and all the
  // records must agree; false with one line in `error` naming what differs.
  // Results without any record (an older kinflow) keep the whole span.
  // `note` is set when the months differ from param.dat's span.
  bool chooseMonths(const std::string& range, std::string& error, std::string& note);

  // The days of a month's rasters: its length in the calendar its run record
  // names ("calendar standard": a leap year's February of 29 days); without
  // a record, that of the case's settings (kinflow.toml's `calendar`).
  int monthDays(int year, int month) const;

  // Checks that both rasters of the month exist with exactly one layer per
  // day of the month.
  bool checkMonth(const ResultMonth& m, std::string& error) const;
  bool checkMonth(const ResultMonth& m, Raster kind, std::string& error) const;

  std::string rasterPath(const ResultMonth& m, Raster kind) const;
  std::string outputDir() const { return caseDir_ + "/output"; }

  const RunParameters& params() const { return params_; }
  const MonthSpan& months() const { return months_; }
  // Computed on first use, after the rasters' sizes have vouched for the grid.
  const GridAxes& axes() const;
  long long layerSize() const { return static_cast<long long>(params_.nRow) * params_.nCol; }

 private:
  std::string caseDir_;
  RunParameters params_;
  MonthSpan months_;
  mutable GridAxes axes_;
};

// Sequential reader of the day layers of one raster (values in file order,
// southernmost row first).
class LayerReader {
 public:
  LayerReader(const std::string& path, long long layerSize);
  ~LayerReader();
  LayerReader(const LayerReader&) = delete;
  LayerReader& operator=(const LayerReader&) = delete;

  bool next(std::vector<float>& layer, std::string& error);
  // One value of layer `day` at offset `index` within the layer.
  bool valueAt(int day, long long index, float& value, std::string& error);

 private:
  std::string path_;
  long long layerSize_;
  std::FILE* file_;
};

inline constexpr float kFillValue = -9999.0f;

}  // namespace kinflow
