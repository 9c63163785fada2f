#include "case/forcing_coverage.h"

#include <algorithm>
#include <cmath>

#include "base/console.h"

namespace kinflow {

ForcingCoverage::ForcingCoverage(const RunParameters& p) : p_(p) {
  const double latRes = p.latRes;
  const double lonRes = p.lonRes;
  latCentres_ = {p.inLat0, p.inLat0 + (p.inRow - 1) * latRes};
  lonCentres_ = {p.inLon0, p.inLon0 + (p.inCol - 1) * lonRes};
  // Forcing longitudes above 180 are wrapped once (ROF::setInformation), so
  // the centres may form two runs: those up to 180, and the rest less 360.
  if (lonCentres_.low <= 180.0) {
    lonRuns_.push_back({lonCentres_.low, std::min(lonCentres_.high, 180.0)});
  }
  if (lonCentres_.high > 180.0) {
    const double columnsUpTo180 = std::floor((180.0 - lonCentres_.low) / lonRes) + 1.0;
    const double firstWrapped =
        lonCentres_.low > 180.0 ? lonCentres_.low : lonCentres_.low + columnsUpTo180 * lonRes;
    lonRuns_.push_back({firstWrapped - 360.0, lonCentres_.high - 360.0});
  }
  // A forcing cell reaches half a spacing beyond its centre; one spacing
  // more is the slack a coast or a grid edge needs.
  latSlack_ = 1.5 * latRes;
  lonSlack_ = 1.5 * lonRes;
}

bool ForcingCoverage::covers(double lat, double lon) const {
  return latCentres_.holds(lat, latSlack_) &&
         std::any_of(lonRuns_.begin(), lonRuns_.end(),
                     [&](const Span& run) { return run.holds(lon, lonSlack_); });
}

std::string ForcingCoverage::refusal(int r, int c, double lat, double lon) const {
  const double latRes = p_.latRes;
  const double lonRes = p_.lonRes;
  const double cellDegrees = 3.0 * p_.topoScale / 3600.0;
  // In the longitudes the cells are measured in: forcing longitudes above
  // 180 are given less 360, so no line mixes 0-360 with -180-180.
  std::string lonSpans;
  for (const Span& run : lonRuns_) {
    if (!lonSpans.empty()) lonSpans += " and ";
    lonSpans += joined(run.low - 0.5 * lonRes, " to ", run.high + 0.5 * lonRes);
  }
  return joined("param.dat: the river cell at row ", r, ", column ", c, " (latitude ", lat,
                ", longitude ", lon,
                ") lies more than one forcing-cell spacing outside the forcing grid, which "
                "spans latitude ",
                latCentres_.low - 0.5 * latRes, " to ", latCentres_.high + 0.5 * latRes,
                " and longitude ", lonSpans, "; the topography grid spans latitude ", p_.swLat,
                " to ", p_.swLat + p_.nRow * cellDegrees, " and longitude ", p_.swLon, " to ",
                p_.swLon + p_.nCol * cellDegrees);
}

}  // namespace kinflow
