#include "case/gauge_list.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/console.h"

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
