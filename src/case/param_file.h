// param.dat for the companion tools: the 23 run parameters written in the
// layout of the bundled example (one group per line, as kinflow echoes them)
// and read back with kinflow's own checks. The one writer of param.dat:
// every program that writes one goes through addParamFile.
#pragma once
#include <array>
#include <cstddef>
#include <string>

#include "base/safe_files.h"
#include "case/run_parameters.h"

namespace kinflow {

// Reads and checks the file as kinflow would, silently. Returns false and
// fills `error` with one line naming the file and the fault.
bool readParamFile(const std::string& path, RunParameters& params, std::string& error);

// The 23 values as text, in file order (subSteps is derived, not written).
using ParamTexts = std::array<std::string, 23>;

// Every real with the fewest digits that read back as the same float or
// double, so a file read and written again keeps its values exactly.
ParamTexts paramTexts(const RunParameters& params);

// The file's bytes: the values in their groups, one group per line.
std::string paramFileText(const ParamTexts& values);

// paramFileText(paramTexts(params)).
std::string formatParamFile(const RunParameters& params);

// Adds param.dat with `text` to `set`, written and finished, as the set's
// descriptor (base/safe_files.h): never missing, it takes its new text in one
// rename before the other files of the case take their names.
std::size_t addParamFile(OutputSet& set, const std::string& path, const std::string& text);

// formatParamFile committed as a set of one, so a reader never sees half a
// file. Throws Refusal naming the file and the system's reason when it
// cannot be written.
void writeParamFile(const std::string& path, const RunParameters& params);

}  // namespace kinflow
