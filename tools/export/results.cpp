#include "results.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cell/reach.h"
#include "model/calendar.h"
#include "base/safe_files.h"
#include "case/run_record.h"
#include "case/run_settings.h"

namespace kinflow {

namespace {

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

std::string fmt(const char* format, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

// Index of the axis value nearest to x; ties go to the higher index.
bool nearestIndex(const std::vector<double>& axis, double halfCell, double x, int& index) {
  index = 0;
  double best = std::fabs(x - axis[0]);
  for (size_t i = 1; i < axis.size(); ++i) {
    const double d = std::fabs(x - axis[i]);
    if (d <= best) {
      best = d;
      index = static_cast<int>(i);
    }
  }
  // Centres are float-rounded, so allow the outer edges a hair of slack.
  return best <= halfCell * (1.0 + 1e-9);
}

}  // namespace

std::string rasterName(const ResultMonth& m, Raster kind) {
  char buf[64];
  std::snprintf(
      buf, sizeof buf,
      kind == Raster::DailyMean ? "%4d%02d_dailyDischarge.bin" : "%4d%02d_maxDischargeInDay.bin",
      m.year, m.month);
  return buf;
}

const char* monthName(int month) { return kMonthNames[(month - 1) % 12]; }

long long spanMonths(const RunParameters& p) {
  // In 64 bits: any two int years are apart by fewer months than that holds.
  return 12LL * (static_cast<long long>(p.endYear) - p.startYear) - p.startMonth + p.endMonth + 1;
}

MonthSpan::MonthSpan(const RunParameters& p)
    : startYear_(p.startYear),
      startMonth_(p.startMonth),
      count_(std::max(spanMonths(p), 0LL)),
      calendar_(p.calendar) {}

ResultMonth MonthSpan::Iterator::operator*() const {
  // Same walk as the simulator's month loop.
  const long long m = startMonth_ + k_;
  const int month = static_cast<int>((m - 1) % 12 + 1);
  const int year = static_cast<int>(startYear_ + (m - 1) / 12);
  return {year, month, monthLength(year, month, calendar_)};
}

int ResultSet::monthDays(int year, int month) const {
  char name[64];
  std::snprintf(name, sizeof name, "/runRecords/%04d%02d.txt", year, month);
  RecordLines lines;
  // Without a record (an older kinflow), the calendar of the case's settings.
  if (!readRunRecord(caseDir_ + name, lines)) return monthLength(year, month, params_.calendar);
  const bool standard = recordValue(lines, "calendar") == "standard";
  return monthLength(year, month, standard ? CalendarKind::Standard : CalendarKind::Model);
}

GridAxes gridAxes(const RunParameters& p) {
  // Centres come from the simulator's own placement so that they agree with
  // it to the last bit, float rounding included.
  GridAxes axes;
  axes.cellDeg = 3.0 * p.topoScale / 3600.0;
  axes.lat.resize(p.nRow);
  for (int i = 0; i < p.nRow; ++i) {
    axes.lat[i] =
        cellCentre(p.nRow - 1 - i, 0, p.nRow, p.swLat, p.swLon, p.topoScale).latSec / 3600.0;
  }
  axes.lon.resize(p.nCol);
  for (int j = 0; j < p.nCol; ++j) {
    axes.lon[j] = cellCentre(0, j, p.nRow, p.swLat, p.swLon, p.topoScale).lonSec / 3600.0;
  }
  return axes;
}

bool nearestCell(const GridAxes& axes, double lat, double lon, GridCell& cell, std::string& error) {
  const double half = axes.cellDeg / 2.0;
  int i = 0;
  int j = 0;
  if (!nearestIndex(axes.lat, half, lat, i)) {
    error = "latitude " + fmt("%.10g", lat) + " lies outside the grid (" +
            fmt("%.10g", axes.lat.front() - half) + " to " + fmt("%.10g", axes.lat.back() + half) +
            ")";
    return false;
  }
  if (!nearestIndex(axes.lon, half, lon, j)) {
    error = "longitude " + fmt("%.10g", lon) + " lies outside the grid (" +
            fmt("%.10g", axes.lon.front() - half) + " to " + fmt("%.10g", axes.lon.back() + half) +
            ")";
    return false;
  }
  cell.row = static_cast<int>(axes.lat.size()) - 1 - i;
  cell.col = j;
  return true;
}

bool ResultSet::load(const std::string& caseDir, std::string& error) {
  caseDir_ = caseDir;
  const std::string paramPath = caseDir + "/param.dat";
  std::string why;
  // kinflow.toml's values over param.dat's, as the run that wrote the results read them.
  if (!loadCaseParameters(caseDir, params_, why)) {
    error = why;  // names the file already
    return false;
  }
  const RunParameters& p = params_;
  if (p.nRow <= 0 || p.nCol <= 0 || p.topoScale <= 0) {
    error = paramPath + ": the grid size and topoScale must be positive";
    return false;
  }
  if (p.startMonth < 1 || p.startMonth > 12 || p.endMonth < 1 || p.endMonth > 12) {
    error = paramPath + ": start and end month must lie in 1..12";
    return false;
  }
  // Every count below is then representable: days of the whole span as an
  // int, bytes of a month's raster as a long long.
  const long long count = spanMonths(p);
  if (count > kMaxMonths) {
    error = paramPath + ": the span from " + std::to_string(p.startYear) + "/" +
            std::to_string(p.startMonth) + " to " + std::to_string(p.endYear) + "/" +
            std::to_string(p.endMonth) + " holds " + std::to_string(count) + " months; at most " +
            std::to_string(kMaxMonths) + " can be read";
    return false;
  }
  long long rasterBytes = 0;
  if (__builtin_mul_overflow(layerSize(), 31LL * static_cast<long long>(sizeof(float)),
                             &rasterBytes)) {
    error = paramPath + ": a grid of " + std::to_string(p.nRow) + " x " + std::to_string(p.nCol) +
            " cells is too large for a raster file";
    return false;
  }
  months_ = MonthSpan(p);
  if (months_.empty()) {
    error = paramPath + ": the simulated span holds no month";
    return false;
  }
  return true;
}

const GridAxes& ResultSet::axes() const {
  if (axes_.lat.empty()) axes_ = gridAxes(params_);
  return axes_;
}

std::string ResultSet::rasterPath(const ResultMonth& m, Raster kind) const {
  return outputDir() + "/" + rasterName(m, kind);
}

bool ResultSet::checkMonth(const ResultMonth& m, Raster kind, std::string& error) const {
  const std::string path = rasterPath(m, kind);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = path + " is missing";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = notRegularLine(path);
    return false;
  }
  const long long expected = layerSize() * m.days * static_cast<long long>(sizeof(float));
  if (static_cast<long long>(st.st_size) != expected) {
    error = path + " holds " + std::to_string(static_cast<long long>(st.st_size)) +
            " bytes, expected " + std::to_string(expected) + " (" + std::to_string(m.days) +
            " days of " + std::to_string(params_.nRow) + " x " + std::to_string(params_.nCol) +
            " cells)";
    return false;
  }
  return true;
}

bool ResultSet::checkMonth(const ResultMonth& m, std::string& error) const {
  return checkMonth(m, Raster::DailyMean, error) && checkMonth(m, Raster::DailyMax, error);
}

LayerReader::LayerReader(const std::string& path, long long layerSize)
    : path_(path), layerSize_(layerSize) {
  InputFile info;
  file_ =
      openInputStream(path, info);  // a raster swapped for a FIFO since the check reads as missing
}

LayerReader::~LayerReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LayerReader::next(std::vector<float>& layer, std::string& error) {
  layer.resize(static_cast<size_t>(layerSize_));
  if (file_ == nullptr ||
      std::fread(layer.data(), sizeof(float), layer.size(), file_) != layer.size()) {
    error = path_ + " cannot be read";
    return false;
  }
  return true;
}

bool LayerReader::valueAt(int day, long long index, float& value, std::string& error) {
  const long long offset =
      (static_cast<long long>(day) * layerSize_ + index) * static_cast<long long>(sizeof(float));
  if (file_ == nullptr || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fread(&value, sizeof(float), 1, file_) != 1) {
    error = path_ + " cannot be read";
    return false;
  }
  return true;
}

}  // namespace kinflow
