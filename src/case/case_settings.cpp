/*
 * Applies the balanced settings to a copy of the run parameters, writes them as kinflow.toml text
 * and sums them up in one line. The text and the line both take spaceSteps and timeStep from `p`,
 * not from the balanced constants, so they match the param.dat they are given.
 */
#include "case/case_settings.h"

namespace kinflow {

// `p` is taken by value, so the caller's parameters stay as they were; only these five fields
// change.
RunParameters withCaseSettings(RunParameters p) {
  p.spaceSteps = kBalancedSpaceSteps;
  p.timeStep = kBalancedTimeStep;
  p.scheme = SchemeKind::Nonlinear;
  p.trueCellExtent = true;
  p.start = StartKind::Steady;
  return p;
}

std::string caseSettingsText(const std::string& tool, const RunParameters& p) {
  return "# kinflow's settings for this case, written by " + tool +
         ". kinflow reads them beneath its\n"
         "# command line; param.dat holds the other values. Together they close the\n"
         "# monthly water balance: the nonlinear scheme conserves water, the cells'\n"
         "# true north-south extent (topoScale x 92.6886 m) is the one the runoff\n"
         "# falls on, and the reaches start at the first month's mean runoff.\n"
         "scheme = \"nonlinear\"\n"
         "cell_extent = \"true\"\n"
         "spaceSteps = " +
         std::to_string(p.spaceSteps) +
         "\n"
         "timeStep = " +
         std::to_string(p.timeStep) +
         "\n"
         "start = \"steady\"\n";
}

std::string caseSettingsLine(const RunParameters& p) {
  return std::string(kCaseSettingsName) +
         ": the nonlinear scheme, the true cell extent, spaceSteps " +
         std::to_string(p.spaceSteps) + ", timeStep " + std::to_string(p.timeStep) +
         " and the steady start";
}

}  // namespace kinflow
