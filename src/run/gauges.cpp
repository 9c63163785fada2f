#include "run/gauges.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/console.h"
#include "cell/Cell.h"
#include "io/result_writer.h"
#include "forcing/ROF.h"

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    out.push_back(trimmed(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

bool number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(value);
}

std::string fixed(double v, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

}  // namespace

std::vector<GaugePoint> readGaugeList(const std::string& path) {
  std::ifstream in(path);
  if (!in) stopRun("Gauge file " + path + " cannot be opened: " + std::strerror(errno));
  std::vector<GaugePoint> points;
  std::string line;
  int lineNumber = 0;
  bool seenRecord = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (trimmed(line).empty()) continue;
    const std::vector<std::string> f = fields(line);
    const std::string where = joined("Gauge file ", path, " line ", lineNumber, ": ");
    if (f.size() != 3) {
      stopRun(where + joined("expected 3 fields (name, lat, lon), found ", f.size()));
    }
    GaugePoint p{f[0], 0.0, 0.0};
    const bool latOk = number(f[1], p.lat), lonOk = number(f[2], p.lon);
    if (!seenRecord && !latOk && !lonOk) {  // the column names
      seenRecord = true;
      continue;
    }
    seenRecord = true;
    if (!latOk) stopRun(where + "latitude '" + f[1] + "' is not a number");
    if (!lonOk) stopRun(where + "longitude '" + f[2] + "' is not a number");
    if (p.name.empty()) stopRun(where + "the name is empty");
    if (p.name.find('"') != std::string::npos) stopRun(where + "a name may not hold a quote");
    for (const GaugePoint& q : points) {
      if (q.name == p.name) stopRun(where + "the name " + p.name + " is used twice");
    }
    points.push_back(p);
  }
  if (in.bad()) stopRun("Gauge file " + path + " cannot be read");
  if (points.empty()) stopRun("Gauge file " + path + " holds no gauge");
  return points;
}

std::vector<PlacedGauge> snapGauges(const std::vector<GaugePoint>& points, const RiverGrid& grid,
                                    const RunParameters& p, const std::vector<int>& riverList,
                                    int radius, const std::string& path) {
  std::vector<int> rivers(riverList);
  std::sort(rivers.begin(), rivers.end());
  // Advanced: routed (interior, river number above 0), listed, flowAcc above 0.
  auto accumulation = [&](int r, int c) -> long long {
    if (r == 0 || c == 0 || r == grid.nRow - 1 || c == grid.nCol - 1) return -1;
    const int river = grid.riverAt(r, c);
    const int acc = grid.flowAccAt(r, c);
    if (river <= 0 || acc <= 0 || !std::binary_search(rivers.begin(), rivers.end(), river)) return -1;
    return acc;
  };
  std::vector<PlacedGauge> placed;
  for (const GaugePoint& g : points) {
    int row = 0, col = 0;
    const std::string at = fixed(g.lat, 6) + ", " + fixed(g.lon, 6);
    const std::string what = path.empty() ? "Point " + at : "Gauge " + g.name + " of " + path + " at " + at;
    if (!nearestGridCell(p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, g.lat, g.lon, row, col)) {
      stopRun(what + " lies outside the grid");
    }
    SnapChoice choice;
    if (!snapToRiver(p.nRow, p.nCol, row, col, radius, accumulation, choice)) {
      stopRun(what + joined(" has no simulated river cell within ", radius, " cells of row ", row,
                            ", column ", col, " (--snap sets the radius)"));
    }
    Cell cell{};
    cell.setElevation(choice.row, choice.col, p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, 0.0f);
    const int acc = grid.flowAccAt(choice.row, choice.col);
    placed.push_back({g, choice, acc, grid.riverAt(choice.row, choice.col), cell.latSec / 3600.0,
                      cell.lonSec / 3600.0, upstreamAreaKm2(acc, cell.cellWidth, p.topoScale)});
  }
  return placed;
}

std::string placementLine(const PlacedGauge& g) {
  return joined("Gauge ", g.point.name, ": row ", g.choice.row, ", column ", g.choice.col, " (",
                fixed(g.lat, 6), ", ", fixed(g.lon, 6), "), ", fixed(g.choice.distance, 2),
                " cells from the point, river ", g.riverNum, ", upstream area ",
                fixed(g.upstreamKm2, 3), " km2");
}

std::vector<PlacedGauge> placeGauges(const std::vector<GaugePoint>& points,
                                     const RunParameters& p, const std::vector<int>& riverList,
                                     int radius, const std::string& path) {
  const RiverGrid grid = readRiverGrid(p);
  std::vector<PlacedGauge> placed = snapGauges(points, grid, p, riverList, radius, path);
  for (const PlacedGauge& g : placed) sayLine(placementLine(g));
  return placed;
}

std::string gaugeSeriesName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_gauges.csv", year, month);
  return name;
}

GaugeSeries::GaugeSeries(std::vector<PlacedGauge> gauges, const ReachStore& store)
    : gauges_(std::move(gauges)) {
  for (const PlacedGauge& g : gauges_) {
    const std::int32_t slot = store.slotOf[static_cast<std::size_t>(g.choice.row) * store.nCol + g.choice.col];
    // Snapping chooses advanced cells only; anything else is a broken invariant.
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= store.advanced) {
      stopRun(joined("Gauge ", g.point.name, ": row ", g.choice.row, ", column ", g.choice.col,
                     " is not a simulated river cell"));
    }
    slots_.push_back(static_cast<std::uint32_t>(slot));
  }
  hours_.assign(static_cast<std::size_t>(kMaxDays) * kHoursPerDay * gauges_.size(), 0.0f);
}

void GaugeSeries::monthStarts(const ReachStore&, int, int) {}

void GaugeSeries::dayDone(const ReachStore& store, int day) {
  const std::size_t n = gauges_.size();
  for (std::size_t g = 0; g < n; ++g) {
    const float* hours = store.hoursOf(slots_[g]);
    for (int h = 0; h < kHoursPerDay; ++h) {
      hours_[(static_cast<std::size_t>(day - 1) * kHoursPerDay + h) * n + g] = hours[h];
    }
  }
}

void GaugeSeries::monthDone(const ReachStore&, int year, int month) {
  const std::string name = gaugeSeriesName(year, month);
  sayLine(" " + name);
  writeTextOutput(name, "Gauge file", [&](std::FILE* f) {
    std::fputs("time", f);
    for (const PlacedGauge& g : gauges_) std::fprintf(f, ",%s", g.point.name.c_str());
    std::fputc('\n', f);
    const std::size_t n = gauges_.size();
    for (int d = 0; d < dayMonth[month - 1]; ++d) {
      for (int h = 0; h < kHoursPerDay; ++h) {
        // The hour that begins at this time; nine digits read back as the same float.
        std::fprintf(f, "%04d-%02d-%02dT%02d:00", year, month, d + 1, h);
        for (std::size_t g = 0; g < n; ++g) {
          std::fprintf(f, ",%.9g", static_cast<double>(hours_[(static_cast<std::size_t>(d) * kHoursPerDay + h) * n + g]));
        }
        std::fputc('\n', f);
      }
    }
  });
}
