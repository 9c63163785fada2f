#include "run/startup.h"

#include <unistd.h>

#include <string>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

bool readCommandLine(int argc, char** argv, Options& options) {
  options = parseOptions(argc, argv);
  if (options.action == Options::Action::Help) {
    sayUsage();
    return false;
  }
  if (options.action == Options::Action::Version) {
    sayLine(versionLine());
    return false;
  }
  return true;
}

bool startProgram(int argc, char** argv, Options& options) {
  if (!readCommandLine(argc, argv, options)) return false;
  if (!options.directory.empty()) enterCaseDirectory(options.directory);
  return true;
}

void setUpCase(const Options& options, PreparedCase& c) {
  readCase(options, c);
  c.loaded = loadReaches(c.params, RiverSelection(c.riverList));
  sayLevels(c.loaded);
}

void sayLevels(const LoadedReaches& loaded) {
  sayLine("*** Number of different kind of cell accumulattion number : " +
          std::to_string(loaded.levelCount));
}

void readCase(const Options& options, PreparedCase& c) {
  c.params = readRunParameters();
  c.params.scheme = options.scheme;
  c.params.trueCellExtent = options.trueCellExtent;
  c.params.calendar = options.calendar;
  c.params.start = options.start;
  c.params.spinupMonths = options.spinupMonths;
  const RunParameters& params = c.params;
  // The spin-up repeats months of the span, so it cannot be longer than the span.
  if (params.spinupMonths > monthCount(params)) {
    stopRun(joined("Option --spinup-months ", params.spinupMonths, " needs a span of at least ", params.spinupMonths, " months; ",
                   "param.dat's ", params.startYear, "/", params.startMonth, " to ", params.endYear,
                   "/", params.endMonth, " has ", monthCount(params)));
  }
  c.riverList = readRiverList();
  // Every file's kind and size before anything is allocated or computed.
  checkRasterFiles(params);
  // A check lists every bad forcing file itself; a run stops at the first.
  if (options.action != Options::Action::Check) {
    checkForcingFiles(params.startYear, params.startMonth, monthCount(params), params.inRow,
                      params.inCol, params.calendar);
  }

  allocateForcingGrid(params, c.forcingGrid);
}

Progress::Mode progressModeOf(const Options& options) {
  return progressMode(options.progress == Options::Progress::On,
                      options.progress == Options::Progress::Off, isatty(STDERR_FILENO) == 1);
}
