#include "run/water_balance.h"

#include <algorithm>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "run/result_writer.h"
#include "cell/reach_storage.h"
#include "forcing/ROF.h"
#include "run/level_index.h"

std::string waterBalanceName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_waterBalance.csv", year, month);
  return name;
}

WaterBalance::WaterBalance(const RunParameters& p, const CellGrid& cellGrid,
                           const std::vector<int>& riverList)
    : topoScale_(p.topoScale), interval_(p.inputInterval), rivers_(riverList) {
  std::sort(rivers_.begin(), rivers_.end());
  rivers_.erase(std::unique(rivers_.begin(), rivers_.end()), rivers_.end());
  const RiverSelection selection(riverList);
  auto advanced = [&](const Cell* c) {
    return c != nullptr && c->isRouted() && c->flowAcc > 0 && selection.selects(*c);
  };
  for (const auto& row : cellGrid) {
    for (const Cell& cell : row) {
      if (!advanced(&cell)) continue;
      Member m{&cell, static_cast<int>(std::lower_bound(rivers_.begin(), rivers_.end(), cell.riverNum) -
                                       rivers_.begin()),
               !advanced(cell.downstream) || cell.downstream->riverNum != cell.riverNum, {}};
      for (int k = 0; k < cell.upstreamCount; ++k) {
        if (advanced(cell.upstream[k]) && cell.upstream[k]->riverNum != cell.riverNum) {
          m.in.push_back(cell.upstream[k]);
        }
      }
      members_.push_back(std::move(m));
    }
  }
  sums_.resize(rivers_.size());
}

void WaterBalance::monthStarts(int, int) {
  std::fill(sums_.begin(), sums_.end(), Sums{});
  for (const Member& m : members_) sums_[m.river].storageStart += reachStorage(*m.cell);
}

void WaterBalance::dayDone(int day) {
  for (const Member& m : members_) {
    Sums& s = sums_[m.river];
    const Cell& cell = *m.cell;
    const float* forcing = cell.forcing->value[day];
    for (int h = 0; h < kHoursPerDay; ++h) {
      // The lateral inflow per metre of reach exactly as the hour's step takes
      // it, over the whole forcing interval.
      const double q = static_cast<double>(forcing[h]) * 0.001 * 92.6886 * topoScale_ *
                       static_cast<double>(cell.cellWidth) / cell.reachLength / 3600.0;
      s.lateral += q * cell.reachLength * interval_;
    }
    if (m.outlet) {
      const float* hours = dayHours(cell, day);
      for (int h = 0; h < kHoursPerDay; ++h) s.outflow += static_cast<double>(hours[h]) * interval_;
    }
    for (const Cell* up : m.in) {
      const float* hours = dayHours(*up, day);
      for (int h = 0; h < kHoursPerDay; ++h) s.upstream += static_cast<double>(hours[h]) * interval_;
    }
  }
}

void WaterBalance::monthDone(int year, int month) {
  for (const Member& m : members_) sums_[m.river].storageEnd += reachStorage(*m.cell);
  const std::string name = waterBalanceName(year, month);
  const std::string temporary = temporaryName(name);
  sayLine(" " + name);
  // Made afresh: a link left at the temporary name is removed, never followed.
  unlink(temporary.c_str());
  std::FILE* f = std::fopen(temporary.c_str(), "wx");
  bool ok = f != nullptr;
  if (ok) {
    std::fputs("river,lateral_inflow_m3,upstream_inflow_m3,outflow_m3,storage_change_m3,residual_m3,"
               "residual_share_of_inflow\n", f);
    Sums total;
    auto row = [&](const std::string& label, const Sums& s) {
      const double inflow = s.lateral + s.upstream;
      const double change = s.storageEnd - s.storageStart;
      const double residual = inflow - s.outflow - change;
      std::fprintf(f, "%s,%.9g,%.9g,%.9g,%.9g,%.9g,%.3g\n", label.c_str(), s.lateral, s.upstream,
                   s.outflow, change, residual, inflow != 0.0 ? residual / inflow : 0.0);
    };
    for (std::size_t r = 0; r < rivers_.size(); ++r) {
      row(std::to_string(rivers_[r]), sums_[r]);
      total.lateral += sums_[r].lateral;
      total.upstream += sums_[r].upstream;
      total.outflow += sums_[r].outflow;
      total.storageStart += sums_[r].storageStart;
      total.storageEnd += sums_[r].storageEnd;
    }
    row("total", total);
    ok = !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok || std::rename(temporary.c_str(), name.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    stopRun("Water balance " + name + " cannot be written: " + why);
  }
}
