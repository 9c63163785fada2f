// The structures and point flows of a regulated river, as the sweep reads
// them: each sits on one advanced slot of the store. A structure's cell
// holds its storage instead of a reach profile; a point flow is added to
// (or taken from) its cell's hourly outflow. Both are rare, so the sweep
// takes the groups that hold one on a path of their own and every other
// group as it always has.
#pragma once
#include <cstdint>
#include <vector>

#include "cell/structure_step.h"

namespace kinflow {

inline constexpr int kRegulatedHours = 24;

struct RegulatedDay {
  double inflow[kRegulatedHours] = {};
  StructureHour hours[kRegulatedHours] = {};
};

struct PointDay {
  // What was added (negative: taken), and what was asked to be taken and
  // was not there, m3/s.
  double applied[kRegulatedHours] = {};
  double shortfall[kRegulatedHours] = {};
};

struct RegulatedStructure {
  std::uint32_t slot = 0;
  std::uint32_t listed = 0;  // its place in the structures file
  std::int32_t id = 0;       // the file's id
  StructureRule rule;
  double storage = 0.0;  // m3, at the end of the last hour swept
  // Release kind: the month's asked-for release, m3/s, [(day - 1) * 24 + hour].
  std::vector<double> monthRelease;
  // The days swept, hour by hour: day d in days[d % 2], since a sweep may go
  // on to the next day before the day's observers have read it (it never
  // starts the day after that before they have).
  RegulatedDay days[2];
};

struct PointFlow {
  std::uint32_t slot = 0;
  std::uint32_t listed = 0;  // its place in the point-flows file
  // The month's asked-for flow, m3/s, positive in, negative out, [(day - 1) * 24 + hour].
  std::vector<double> monthFlow;
  PointDay days[2];  // as RegulatedStructure::days
};

struct Regulation {
  std::vector<RegulatedStructure> structures;  // ascending slot, one per slot
  std::vector<PointFlow> points;               // ascending slot, in the file's order within one
  bool empty() const { return structures.empty() && points.empty(); }
};

}  // namespace kinflow
