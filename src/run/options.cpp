#include "run/options.h"

#include <cstdlib>

#include "base/console.h"
#include "base/start_directory.h"
#include "run/version.h"
#include "model/scheme_kind.h"

namespace {

const char* const kUsage[] = {
    "Usage: kinflow [options]",
    "Simulates the case in the current directory: param.dat, topoData/, input/ and output/.",
    "",
    "Options:",
    "  -C DIR         run the case in DIR",
    "  --check        check the whole case, every month's forcing file included, and",
    "                 summarise it; computes nothing and writes nothing",
    "  --progress     show progress on standard error even when it is not a terminal",
    "                 (then one line per day instead of a line redrawn in place)",
    "  --no-progress  show no progress",
    "  --gauges FILE  write output/YYYYMM_gauges.csv every month: the hourly discharge at",
    "                 each gauge of FILE (CSV lines: name, lat, lon in degrees), snapped to",
    "                 the simulated river cell of largest flow accumulation nearby",
    "  --snap N       the radius of that search, in cells (default 3); also for",
    "                 --structures and --point-flows",
    "  --structures FILE  lakes, reservoirs and release stores on the river (CSV, see",
    "                 docs/regulated-rivers.md), each in place of its cell's reach; writes",
    "                 output/YYYYMM_structures.csv every month",
    "  --point-flows FILE  point inflows and abstractions (CSV of name, lat, lon,",
    "                 flow_csv), each added to its cell's outflow",
    "  --water-balance  write output/YYYYMM_waterBalance.csv every month: inflow, outflow,",
    "                 storage change and residual of every selected river",
    "  --scheme NAME  the kinematic-wave scheme: linear (the default, theta-weighted with",
    "                 a celerity) or nonlinear (each segment's continuity solved exactly",
    "                 for the new storage, so water is conserved; see docs/model.md)",
    "  --true-cell-extent  both width rules take a cell as topoScale x 92.6886 m from",
    "                 north to south instead of the fixed 926.6 m",
  "  --start NAME   the state every reach starts from: initRunoff (the default, param.dat's",
  "                 initial runoff over each cell's flow accumulation) or steady (the steady",
  "                 discharge of the first month's mean runoff over its upstream area)",
  "  --spinup-months N  compute the first N months first, writing nothing, and start the",
  "                 run from their end state",
    "  -h, --help     show this help",
    "  --version      show the version",
    "",
    "Messages, errors included, go to standard output; progress goes to standard error.",
};

[[noreturn]] void refuseWithUsage(const std::string& line) {
  sayUsage();
  sayLine("");
  stopRun(line);
}

}  // namespace

void sayUsage() {
  for (const char* line : kUsage) sayLine(line);
}

std::string versionLine() { return std::string("kinflow ") + KINFLOW_VERSION; }

Options parseOptions(int argc, char** argv) {
  Options options;
  bool help = false, version = false, snapGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--check") {
      options.action = Options::Action::Check;
    } else if (arg == "--progress") {
      options.progress = Options::Progress::On;
    } else if (arg == "--no-progress") {
      options.progress = Options::Progress::Off;
    } else if (arg == "--gauges") {
      options.gauges = i + 1 < argc ? argv[++i] : "";
      if (options.gauges.empty()) refuseWithUsage("Option --gauges needs a file");
    } else if (arg == "--structures") {
      options.structures = i + 1 < argc ? argv[++i] : "";
      if (options.structures.empty()) refuseWithUsage("Option --structures needs a file");
    } else if (arg == "--point-flows") {
      options.pointFlows = i + 1 < argc ? argv[++i] : "";
      if (options.pointFlows.empty()) refuseWithUsage("Option --point-flows needs a file");
    } else if (arg == "--snap") {
      const std::string value = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      const long radius = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || radius < 0 || radius > 1000) {
        refuseWithUsage("Option --snap needs a whole number of cells from 0 to 1000");
      }
      options.snapRadius = static_cast<int>(radius);
      snapGiven = true;
    } else if (arg == "--scheme") {
      const std::string value = i + 1 < argc ? argv[++i] : "";
      if (value == "linear") {
        options.scheme = SchemeKind::Linear;
      } else if (value == "nonlinear") {
        options.scheme = SchemeKind::Nonlinear;
      } else {
        refuseWithUsage("Option --scheme needs linear or nonlinear");
      }
    } else if (arg == "--start") {
      const std::string value = i + 1 < argc ? argv[++i] : "";
      if (value == "initRunoff") {
        options.start = StartKind::InitRunoff;
      } else if (value == "steady") {
        options.start = StartKind::Steady;
      } else {
        refuseWithUsage("Option --start needs initRunoff or steady");
      }
    } else if (arg == "--spinup-months") {
      const std::string value = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      const long months = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || months < 0 || months > 1200) {
        refuseWithUsage("Option --spinup-months needs a whole number of months from 0 to 1200");
      }
      options.spinupMonths = static_cast<int>(months);
    } else if (arg == "--water-balance") {
      options.waterBalance = true;
    } else if (arg == "--true-cell-extent") {
      options.trueCellExtent = true;
    } else if (arg.compare(0, 2, "-C") == 0) {
      options.directory = arg.size() > 2 ? arg.substr(2) : i + 1 < argc ? argv[++i] : "";
      if (options.directory.empty()) refuseWithUsage("Option -C needs a directory");
    } else if (!arg.empty() && arg[0] == '-') {
      refuseWithUsage("Unknown option " + arg);
    } else {
      refuseWithUsage("Unexpected argument " + arg + ": kinflow takes only options");
    }
  }
  if (snapGiven && options.gauges.empty() && options.structures.empty() && options.pointFlows.empty()) {
    refuseWithUsage("Option --snap needs --gauges");
  }
  // Asking for help or the version is answered whatever else the line holds.
  if (version) options.action = Options::Action::Version;
  if (help) options.action = Options::Action::Help;
  return options;
}

void enterCaseDirectory(const std::string& directory) {
  std::string error;
  if (!enterWorkDirectory(directory, error)) stopRun(error);
}
