#include "case/gauge_list.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/console.h"
#include "base/text_tokens.h"
#include "case/csv_table.h"

namespace kinflow {

namespace {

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
  std::vector<GaugePoint> points;
  // Names already taken; views into `points`' names would move as it grows,
  // so the set owns its copies.
  std::unordered_set<std::string> names;
  bool seenRecord = false;
  readCsvRecords(path, "Gauge file " + path, [&](CsvRecord& record) {
    const std::vector<std::string>& f = record.fields;
    const std::string where = joined("Gauge file ", path, " line ", record.line, ": ");
    if (f.size() != 3) {
      stopRun(where + joined("expected 3 fields (name, lat, lon), found ", f.size()));
    }
    GaugePoint p{f[0], 0.0, 0.0};
    const bool latOk = number(f[1], p.lat), lonOk = number(f[2], p.lon);
    if (!seenRecord && !latOk && !lonOk) {  // the column names
      seenRecord = true;
      return;
    }
    seenRecord = true;
    if (!latOk) stopRun(where + "latitude '" + f[1] + "' is not a number");
    if (!lonOk) stopRun(where + "longitude '" + f[2] + "' is not a number");
    if (p.name.empty()) stopRun(where + "the name is empty");
    // The series file names each column unquoted.
    if (p.name.find('"') != std::string::npos) stopRun(where + "a name may not hold a quote");
    if (p.name.find(',') != std::string::npos) stopRun(where + "a name may not hold a comma");
    if (p.name.find_first_of("\r\n") != std::string::npos) {
      stopRun(where + "a name may not hold a line break");
    }
    if (!names.insert(p.name).second) stopRun(where + "the name " + p.name + " is used twice");
    if (points.size() == kMostGauges) {
      stopRun(where +
              joined("more than ", kMostGauges, " gauges; one run takes at most ", kMostGauges));
    }
    points.push_back(p);
  });
  if (points.empty()) stopRun("Gauge file " + path + " holds no gauge");
  return points;
}

}  // namespace kinflow
