#include "report/structure_series.h"

#include <cstdio>

#include "base/console.h"
#include "case/month_outputs.h"
#include "io/result_writer.h"
#include "model/calendar.h"

namespace kinflow {

StructureSeries::StructureSeries(const RegulatedSites& sites, const ReachStore& store) {
  const std::vector<RegulatedStructure>& list = store.regulation.structures;
  index_.assign(list.size(), 0);
  for (std::size_t i = 0; i < list.size(); ++i)
    index_[list[i].listed] = static_cast<std::uint32_t>(i);
  for (const PlacedStructure& s : sites.structures) {
    ids_.push_back(s.listed.id);
    areas_.push_back(s.listed.rule.kind == StructureKind::Lake ? s.listed.rule.area : 0.0);
  }
  hours_.assign(static_cast<std::size_t>(kMaxDays) * kHoursPerDay * ids_.size(), Hour{});
}

void StructureSeries::monthStarts(const ReachStore&, int, int) { days_ = 0; }

void StructureSeries::dayDone(const ReachStore& store, int day) {
  const std::size_t n = ids_.size();
  days_ = day;
  for (std::size_t k = 0; k < n; ++k) {
    const RegulatedDay& record = store.regulation.structures[index_[k]].days[day & 1];
    for (int h = 0; h < kHoursPerDay; ++h) {
      const StructureHour& hour = record.hours[h];
      hours_[(static_cast<std::size_t>(day - 1) * kHoursPerDay + h) * n + k] = {
          hour.storage, record.inflow[h], hour.outflow, hour.spill, hour.shortfall};
    }
  }
}

void StructureSeries::monthDone(const ReachStore&, int year, int month) {
  const std::string name = structureSeriesName(year, month);
  sayLine(" " + name);
  writeTextOutput(name, "Structure series", [&](std::FILE* f) {
    std::fputs("time,id,storage_m3,level_m,inflow_m3s,outflow_m3s,spill_m3s,shortfall_m3s\n", f);
    const std::size_t n = ids_.size();
    for (int d = 0; d < days_; ++d) {
      for (int h = 0; h < kHoursPerDay; ++h) {
        for (std::size_t k = 0; k < n; ++k) {
          const Hour& x = hours_[(static_cast<std::size_t>(d) * kHoursPerDay + h) * n + k];
          // The hour that begins at this time, as in the gauge series; the
          // outflow is the single-precision value passed downstream.
          std::fprintf(f, "%04d-%02d-%02dT%02d:00,%d,%.17g,", year, month, d + 1, h, ids_[k],
                       x.storage);
          if (areas_[k] > 0.0) std::fprintf(f, "%.17g", x.storage / areas_[k]);
          std::fprintf(f, ",%.17g,%.9g,%.17g,%.17g\n", x.inflow, x.outflow, x.spill, x.shortfall);
        }
      }
    }
  });
}

}  // namespace kinflow
