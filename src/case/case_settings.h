// The settings the tools write beside a new case's param.dat, kinflow.toml:
// the physics that conserves the forcing's water (the nonlinear scheme, the
// cells' true north-south extent, the segments and step of docs/choosing-
// steps.md) and a start at the first month's mean runoff. kinflow reads the
// file beneath its command line.
#pragma once
#include <string>

#include "case/run_parameters.h"

namespace kinflow {

inline constexpr const char* kCaseSettingsName = "kinflow.toml";

// The segments and step the settings choose; param.dat is written with them
// too, so that the two agree.
inline constexpr int kBalancedSpaceSteps = 8;
inline constexpr int kBalancedTimeStep = 600;

// `p` with the physics of the settings: what kinflow runs once it reads them.
RunParameters withCaseSettings(RunParameters p);

// The text of kinflow.toml for a case written by `tool`, with the segments
// and step of its param.dat `p` (a case prepared again keeps those it had).
std::string caseSettingsText(const std::string& tool, const RunParameters& p);

// What the tool says of the file it wrote, one line.
std::string caseSettingsLine(const RunParameters& p);

}  // namespace kinflow
