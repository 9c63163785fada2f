#include "engine/store_subset.h"

#include <algorithm>

namespace kinflow {

StoreSubset advancedSubset(const ReachStore& full, const std::vector<char>& keep) {
  StoreSubset subset;
  ReachStore& s = subset.store;
  s.nRow = full.nRow;
  s.nCol = full.nCol;
  s.spaceSteps = full.spaceSteps;
  const std::size_t nodes = static_cast<std::size_t>(full.spaceSteps) + 1;

  std::vector<std::uint32_t> newSlot(full.advanced, 0);
  for (std::uint32_t slot = 0; slot < full.advanced; ++slot) {
    if (!keep[slot]) continue;
    newSlot[slot] = static_cast<std::uint32_t>(subset.fullSlot.size());
    subset.fullSlot.push_back(slot);
  }
  const std::uint32_t count = static_cast<std::uint32_t>(subset.fullSlot.size());
  s.advanced = s.reported = s.accumulating = s.routed = count;

  // Stand-ins in the order their reaches are met; each feeds one reach.
  for (std::uint32_t slot : subset.fullSlot) {
    for (std::uint32_t k = full.reaches[slot].upstreamBegin; k < full.upstreamEnd(slot); ++k) {
      const std::uint32_t up = full.upstream[k];
      if (keep[up]) continue;
      newSlot[up] = count + static_cast<std::uint32_t>(subset.standIn.size());
      subset.standIn.push_back(up);
    }
  }
  s.reaches.reserve(count);
  s.profile.reserve(count * nodes);
  s.hours.reserve((static_cast<std::size_t>(count) + subset.standIn.size()) * kHoursInDay);
  for (std::uint32_t slot : subset.fullSlot) {
    Reach reach = full.reaches[slot];
    reach.upstreamBegin = static_cast<std::uint32_t>(s.upstream.size());
    for (std::uint32_t k = full.reaches[slot].upstreamBegin; k < full.upstreamEnd(slot); ++k) {
      s.upstream.push_back(newSlot[full.upstream[k]]);
    }
    s.reaches.push_back(reach);
    s.profile.insert(s.profile.end(), full.profileOf(slot), full.profileOf(slot) + nodes);
  }
  if (full.hours.empty()) {
    s.hours.assign((static_cast<std::size_t>(count) + subset.standIn.size()) * kHoursInDay, 0.0f);
  } else {
    for (std::uint32_t slot : subset.fullSlot) {
      s.hours.insert(s.hours.end(), full.hoursOf(slot), full.hoursOf(slot) + kHoursInDay);
    }
    for (std::uint32_t slot : subset.standIn) {
      s.hours.insert(s.hours.end(), full.hoursOf(slot), full.hoursOf(slot) + kHoursInDay);
    }
  }
  // Levels that keep no reach are left out, as the full store leaves out
  // levels without cells.
  for (std::size_t l = 0; l + 1 < full.levelStart.size(); ++l) {
    const std::uint32_t first = static_cast<std::uint32_t>(
        std::lower_bound(subset.fullSlot.begin(), subset.fullSlot.end(), full.levelStart[l]) -
        subset.fullSlot.begin());
    if (s.levelStart.empty() || s.levelStart.back() != first) s.levelStart.push_back(first);
  }
  if (!s.levelStart.empty() && s.levelStart.back() == count) s.levelStart.pop_back();
  s.levelStart.push_back(count);
  // The kept reaches' structures and point flows, on their new slots (kept
  // slots keep their order, so the lists stay ascending).
  for (const RegulatedStructure& st : full.regulation.structures) {
    if (!keep[st.slot]) continue;
    s.regulation.structures.push_back(st);
    s.regulation.structures.back().slot = newSlot[st.slot];
  }
  for (const PointFlow& pt : full.regulation.points) {
    if (!keep[pt.slot]) continue;
    s.regulation.points.push_back(pt);
    s.regulation.points.back().slot = newSlot[pt.slot];
  }
  return subset;
}

}  // namespace kinflow
