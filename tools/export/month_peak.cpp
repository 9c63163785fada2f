#include "month_peak.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "config/month_argument.h"
#include "model/calendar.h"

namespace kinflow {

bool parseMonthArgument(const std::string& s, ResultMonth& m) {
  MonthArgument month;
  if (!readMonthArgument(s, month)) return false;
  m.year = month.year;
  m.month = month.month;
  m.days = 0;  // the run's calendar decides: the caller asks ResultSet::monthDays
  return true;
}

bool monthPeak(const ResultSet& results, const ResultMonth& m, std::vector<float>& peak,
               std::string& error) {
  if (!results.checkMonth(m, Raster::DailyMax, error)) return false;
  const RunParameters& p = results.params();
  const std::string path = results.rasterPath(m, Raster::DailyMax);
  peak.assign(static_cast<size_t>(results.layerSize()), kFillValue);
  std::vector<float> layer;
  LayerReader reader(path, results.layerSize());
  for (int d = 0; d < m.days; ++d) {
    if (!reader.next(layer, error)) return false;
    for (size_t k = 0; k < layer.size(); ++k) {
      const float v = layer[k];
      if (!std::isfinite(v)) {
        std::ostringstream line;
        line << path << ": day " << d + 1 << ", grid row "
             << p.nRow - 1 - static_cast<long long>(k / p.nCol) << ", column " << k % p.nCol
             << " holds " << v << ", not a finite discharge";
        error = line.str();
        return false;
      }
      if (v != kFillValue && (peak[k] == kFillValue || v > peak[k])) peak[k] = v;
    }
  }
  return true;
}

}  // namespace kinflow
