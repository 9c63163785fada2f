// A case's param.dat read and written by the companion tools that build a
// case: the 23 values, nothing echoed.
#pragma once
#include <string>

#include "run/run_parameters.h"

// Reads the 23 values of `path`. Returns false and fills `error` with one line
// naming the file and what is wrong when a value is missing or not a number.
// The values are not judged: a case being built may still hold placeholders.
bool readParamFile(const std::string& path, RunParameters& params, std::string& error);

// Writes the 23 values, one group per line in kinflow's echo order, each real
// in the fewest digits that read back to the same value. The file is written
// under a temporary name and renamed, so a failed write leaves the old file;
// a failure throws Refusal.
void writeParamFile(const std::string& path, const RunParameters& params);
