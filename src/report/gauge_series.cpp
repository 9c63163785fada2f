#include "report/gauge_series.h"

#include <cstdio>

#include "base/console.h"
#include "case/month_outputs.h"
#include "io/result_writer.h"
#include "model/calendar.h"

namespace kinflow {

GaugeSeries::GaugeSeries(std::vector<PlacedGauge> gauges, const ReachStore& store)
    : gauges_(std::move(gauges)) {
  for (const PlacedGauge& g : gauges_) {
    const std::int32_t slot =
        store.slotOf[static_cast<std::size_t>(g.choice.row) * store.nCol + g.choice.col];
    // Snapping chooses advanced cells only; anything else is a broken invariant.
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= store.advanced) {
      stopRun(joined("Gauge ", g.point.name, ": row ", g.choice.row, ", column ", g.choice.col,
                     " is not a simulated river cell"));
    }
    slots_.push_back(static_cast<std::uint32_t>(slot));
  }
  hours_.assign(static_cast<std::size_t>(kMaxDays) * kHoursPerDay * gauges_.size(), 0.0f);
}

void GaugeSeries::monthStarts(const ReachStore&, int, int) { days_ = 0; }

void GaugeSeries::dayDone(const ReachStore& store, int day) {
  days_ = day;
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
    for (int d = 0; d < days_; ++d) {
      for (int h = 0; h < kHoursPerDay; ++h) {
        // The hour that begins at this time; nine digits read back as the same float.
        std::fprintf(f, "%04d-%02d-%02dT%02d:00", year, month, d + 1, h);
        for (std::size_t g = 0; g < n; ++g) {
          std::fprintf(f, ",%.9g",
                       static_cast<double>(
                           hours_[(static_cast<std::size_t>(d) * kHoursPerDay + h) * n + g]));
        }
        std::fputc('\n', f);
      }
    }
  });
}

}  // namespace kinflow
