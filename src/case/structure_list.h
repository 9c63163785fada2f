// The structures file (--structures): a header naming the columns, then one
// row per structure: id (a positive whole number), name, lat, lon (degrees),
// upstream_km2 (optional: the drainage area the structure's cell should
// have), kind, and the kind's parameters; a column of another kind is left
// empty.
//   lake       area_km2, weir_width_m, weir_coefficient, initial_level_m
//   reservoir  capacity_mcm, conservative_share, normal_share, flood_share,
//              min_outflow_m3s, normal_outflow_m3s, nondamaging_outflow_m3s,
//              initial_share
//   release    capacity_mcm, initial_share, release_csv (a flow series of
//              time,release_m3s; a relative path is taken from the
//              structures file's folder)
// Also the point-flows file (--point-flows): name, lat, lon, optional
// upstream_km2, and flow_csv (a flow series of time,flow_m3s: positive
// into the river, negative out of it).
#pragma once
#include <string>
#include <vector>

#include "case/flow_series.h"
#include "cell/structure_step.h"

namespace kinflow {

struct ListedStructure {
  int id = 0;
  std::string name;
  double lat = 0.0, lon = 0.0;
  double upstreamKm2 = 0.0;  // 0: not given
  StructureRule rule;
  double initialStorage = 0.0;  // m3
  int row = 0;                  // the file's row
  FlowSeries release;           // release kind
};

struct ListedPointFlow {
  std::string name;
  double lat = 0.0, lon = 0.0;
  double upstreamKm2 = 0.0;  // 0: not given
  int row = 0;
  FlowSeries flow;
};

// The most structures or points one run takes.
inline constexpr std::size_t kMostStructures = 100000;

const char* structureKindName(StructureKind kind);

// Reads and checks every row (and every release file) before anything is
// computed; stops the run with one line naming the file, row and column of
// the first fault.
std::vector<ListedStructure> readStructureList(const std::string& path);
std::vector<ListedPointFlow> readPointFlowList(const std::string& path);

}  // namespace kinflow
