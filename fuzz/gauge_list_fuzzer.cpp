// The gauge file (kinflow --gauges, kinflow-export --gauges): a list that is
// accepted holds at least one and at most kMostGauges gauges, each with a
// name that is not empty, used once, without a quote or a NUL byte, and a
// finite position.
#include <cmath>
#include <cstdlib>
#include <set>

#include "case/gauge_list.h"
#include "fuzz_support.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory();
  fuzz_support::writeFile("gauges.csv", data, size);
  try {
    const std::vector<GaugePoint> points = readGaugeList("gauges.csv");
    if (points.empty() || points.size() > kMostGauges) std::abort();
    std::set<std::string> names;
    for (const GaugePoint& p : points) {
      if (p.name.empty() || p.name.find('"') != std::string::npos ||
          p.name.find('\0') != std::string::npos || !names.insert(p.name).second) {
        std::abort();
      }
      if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) std::abort();
    }
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
