#include "case/gauge_list.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/console.h"
#include "base/safe_files.h"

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
  // A NUL byte inside the token ends strtod early: not a number.
  return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

}  // namespace

std::vector<GaugePoint> readGaugeList(const std::string& path) {
  const std::string bytes = readInputOrStop(path, "Gauge file " + path);
  std::vector<GaugePoint> points;
  // Names already taken; views into `points`' names would move as it grows,
  // so the set owns its copies.
  std::unordered_set<std::string> names;
  int lineNumber = 0;
  bool seenRecord = false;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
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
    // The series file and every reader of it end a name at a NUL byte.
    if (p.name.find('\0') != std::string::npos) stopRun(where + "a name may not hold a NUL byte");
    if (!names.insert(p.name).second) stopRun(where + "the name " + p.name + " is used twice");
    if (points.size() == kMostGauges) {
      stopRun(where + joined("more than ", kMostGauges, " gauges; one run takes at most ", kMostGauges));
    }
    points.push_back(p);
  }
  if (points.empty()) stopRun("Gauge file " + path + " holds no gauge");
  return points;
}
