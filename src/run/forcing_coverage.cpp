#include "run/forcing_coverage.h"

#include <algorithm>
#include <cmath>

#include "base/console.h"
#include "run/level_index.h"

namespace {

struct Span {
  double low, high;  // degrees
  bool holds(double x, double slack) const { return x >= low - slack && x <= high + slack; }
};

}  // namespace

void checkForcingCoverage(const RunParameters& p, const std::vector<int>& riverList,
                          const CellGrid& cellGrid) {
  const double latRes = p.latRes;
  const double lonRes = p.lonRes;
  const Span latCentres{p.inLat0, p.inLat0 + (p.inRow - 1) * latRes};
  const Span lonCentres{p.inLon0, p.inLon0 + (p.inCol - 1) * lonRes};
  // Forcing longitudes above 180 are wrapped once (ROF::setInformation), so
  // the centres may form two runs: those up to 180, and the rest less 360.
  std::vector<Span> lonRuns;
  if (lonCentres.low <= 180.0) {
    lonRuns.push_back({lonCentres.low, std::min(lonCentres.high, 180.0)});
  }
  if (lonCentres.high > 180.0) {
    const double columnsUpTo180 = std::floor((180.0 - lonCentres.low) / lonRes) + 1.0;
    const double firstWrapped =
        lonCentres.low > 180.0 ? lonCentres.low : lonCentres.low + columnsUpTo180 * lonRes;
    lonRuns.push_back({firstWrapped - 360.0, lonCentres.high - 360.0});
  }
  // A forcing cell reaches half a spacing beyond its centre; one spacing
  // more is the slack a coast or a grid edge needs.
  const double latSlack = 1.5 * latRes;
  const double lonSlack = 1.5 * lonRes;

  const RiverSelection selection(riverList);
  for (int r = 0; r < static_cast<int>(cellGrid.size()); ++r) {
    for (int c = 0; c < static_cast<int>(cellGrid[r].size()); ++c) {
      const Cell& cell = cellGrid[r][c];
      if (cell.flowAcc <= 0 || !selection.selects(cell)) continue;
      // The coordinates the attachment measures from.
      const double lat = cell.latSec / 3600.0;
      const double lon = cell.lonSec / 3600.0;
      const bool covered =
          latCentres.holds(lat, latSlack) &&
          std::any_of(lonRuns.begin(), lonRuns.end(),
                      [&](const Span& run) { return run.holds(lon, lonSlack); });
      if (covered) continue;
      const double cellDegrees = 3.0 * p.topoScale / 3600.0;
      stopRun(joined("param.dat: the river cell at row ", r, ", column ", c, " (latitude ", lat,
                     ", longitude ", lon,
                     ") lies more than one forcing-cell spacing outside the forcing grid, which "
                     "spans latitude ",
                     latCentres.low - 0.5 * latRes, " to ", latCentres.high + 0.5 * latRes,
                     " and longitude ", lonCentres.low - 0.5 * lonRes, " to ",
                     lonCentres.high + 0.5 * lonRes, "; the topography grid spans latitude ",
                     p.swLat, " to ", p.swLat + p.nRow * cellDegrees, " and longitude ", p.swLon,
                     " to ", p.swLon + p.nCol * cellDegrees));
    }
  }
}
