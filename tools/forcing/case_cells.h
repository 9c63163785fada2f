// The forcing cells that feed a case, found as kinflow attaches them: each
// simulated cell (interior, river number listed in topoData/riverNumList.dat,
// flow accumulation above 0) takes the forcing cell nearest to its centre,
// on the forcing grid as param.dat will describe it. When the case has no
// topography yet, every forcing cell kept is taken to feed it (a superset).
#pragma once
#include <string>
#include <vector>

#include "case/run_parameters.h"

namespace kinflow {

struct CaseCells {
  bool fromTopography = false;
  std::vector<char> feeds;  // per kept forcing cell, rows from the south
  std::vector<double>
      weight;       // per kept forcing cell: the area of the routed cells it is nearest to
  long routed = 0;  // routed cells of the topography; 0 without it
};

// `grid` holds the forcing grid's values as they will be written to
// param.dat (inCol, inRow, lonRes, latRes, inLon0, inLat0) besides the
// topography's.
CaseCells findCaseCells(const std::string& caseDir, const RunParameters& grid);

}  // namespace kinflow
