// What every program that runs a case does before its months: the command
// line, the case's inputs read and checked, the grids set up and the levels
// found. kinflow and kinflow-mpi both start here.
#pragma once
#include <vector>

#include "forcing/ROF.h"
#include "run/options.h"
#include "run/progress.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

namespace kinflow {

struct PreparedCase {
  RunParameters params;
  std::vector<int> riverList;
  ForcingGrid forcingGrid;
  LoadedReaches loaded;
};

// Reads the command line and answers --help and --version (returns false:
// the program has nothing more to do).
bool readCommandLine(int argc, char** argv, Options& options, Program program = kKinflow);

// The same, then enters the case directory and reads its kinflow.toml, and
// answers --write-config.
bool startProgram(int argc, char** argv, Options& options, Program program = kKinflow);

// --write-config, in the case directory: writes ./kinflow.toml from
// param.dat and the options (refused when one is there already).
void writeRunConfig(const Options& options);

// Reads and checks every input and sets the case up, printing kinflow's
// start-up lines; stops the run with one line on input it cannot use.
void setUpCase(const Options& options, PreparedCase& prepared);
// Its two halves: every input but the topography read and checked, the
// forcing grid set up; then, once the reaches are loaded, their line.
void readCase(const Options& options, PreparedCase& prepared);
void sayLevels(const LoadedReaches& loaded);

// The progress display the options and standard error call for.
Progress::Mode progressModeOf(const Options& options);

}  // namespace kinflow
