// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options. The run itself is run/case_run's, which the
// library (src/api/) drives too.
#include <string>
#include <vector>

#include "base/console.h"
#include "run/case_run.h"
#include "run/startup.h"

namespace {

int run(int argc, char** argv) {
  Options options;
  if (!readCommandLine(argc, argv, options)) return 0;
  if (options.action == Options::Action::WriteConfig) {
    if (!options.directory.empty()) enterCaseDirectory(options.directory);
    writeRunConfig(options);
    return 0;
  }
  // A gauge file named on the command line is read from where kinflow was started.
  std::vector<GaugePoint> gaugePoints;
  if (!options.gauges.empty()) gaugePoints = readGaugeList(options.gauges);
  if (!options.directory.empty()) enterCaseDirectory(options.directory);
  const bool gaugesOnCommandLine = !options.gauges.empty();
  readRunSettings(options);
  // kinflow.toml's gauge file is named from the case directory.
  if (!gaugesOnCommandLine && !options.gauges.empty()) gaugePoints = readGaugeList(options.gauges);
  return runCase(options, gaugePoints);
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
