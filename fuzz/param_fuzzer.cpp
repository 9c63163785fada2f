// ./param.dat, read both ways: the run's echoing reader and the tools' silent
// one must accept the same files and agree on every value.
#include <cstdlib>
#include <sstream>

#include "fuzz_support.h"
#include "case/run_parameters.h"

using namespace kinflow;

namespace {

std::string describe(const RunParameters& p) {
  std::ostringstream s;
  s << std::hexfloat << p.topoScale << ' ' << p.nCol << ' ' << p.nRow << ' ' << p.swLon << ' '
    << p.swLat << ' ' << p.inCol << ' ' << p.inRow << ' ' << p.lonRes << ' ' << p.latRes << ' '
    << p.inLon0 << ' ' << p.inLat0 << ' ' << p.inputInterval << ' ' << p.startYear << ' '
    << p.endYear << ' ' << p.startMonth << ' ' << p.endMonth << ' ' << p.timeStep << ' '
    << p.spaceSteps << ' ' << p.weight << ' ' << p.nSlope << ' ' << p.nChannel << ' '
    << p.areaThreshold << ' ' << p.initRunoff << ' ' << p.subSteps;
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory();
  fuzz_support::writeFile("param.dat", data, size);

  RunParameters echoed;
  bool runAccepts = true;
  try {
    echoed = readRunParameters();
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
    runAccepts = false;
  }
  RunParameters silent;
  std::string error;
  const bool toolsAccept = loadRunParameters("param.dat", silent, error);
  if (toolsAccept != runAccepts ||
      (!toolsAccept && (error.empty() || error.find('\n') != std::string::npos))) {
    std::abort();
  }
  if (runAccepts && describe(echoed) != describe(silent)) std::abort();
  return 0;
}
