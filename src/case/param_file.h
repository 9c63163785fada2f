// param.dat for the companion tools: the 23 run parameters written in the
// layout of the bundled example (one group per line, as kinflow echoes them)
// and read back with kinflow's own checks.
#pragma once
#include <string>

#include "case/run_parameters.h"

// Reads and checks the file as kinflow would, silently. Returns false and
// fills `error` with one line naming the file and the fault.
bool readParamFile(const std::string& path, RunParameters& params, std::string& error);

// Writes the 23 values (subSteps is derived, not written). Every real is
// written with the fewest digits that read back as the same float or double,
// so a file read and written again keeps its values exactly. The file is
// committed as a set of one (base/safe_files.h), so a reader never sees half
// a file. Throws Refusal naming the file and the system's reason when it
// cannot be written.
void writeParamFile(const std::string& path, const RunParameters& params);

// The text writeParamFile writes.
std::string formatParamFile(const RunParameters& params);
