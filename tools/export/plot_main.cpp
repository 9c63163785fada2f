// kinflow-plot: the hydrograph of one cell (CSV and PNG) and the map of a
// month's largest daily maximum (PNG), drawn by gnuplot.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/start_directory.h"
#include "config/usage.h"
#include "plot_common.h"

namespace {

int plot(int argc, char** argv) {
  // -C DIR, wherever it stands, is taken out before the command reads its own.
  std::vector<char*> args;
  std::string directory;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && arg.compare(0, 2, "-C") == 0 && (arg.size() > 2 || i + 1 < argc)) {
      directory = arg.size() > 2 ? arg.substr(2) : argv[++i];
      if (directory.empty()) return fail("Option -C needs a directory (see --help)");
    } else {
      args.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  if (argc < 2) return fail("missing command: hydrograph, map or gauges (see --help)");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(usageText(kPlot).c_str(), stdout);
    return 0;
  }
  if (!directory.empty()) {
    std::string error;
    if (!enterWorkDirectory(directory, error)) return fail(error);
  }
  if (command == "hydrograph") return hydrograph(argc, argv);
  if (command == "gauges") return gauges(argc, argv);
  if (command == "map") return map(argc, argv);
  return fail("unknown command '" + command + "' (see --help)");
}

}  // namespace

int main(int argc, char** argv) {
  ignoreFileSizeSignal();  // a write beyond ulimit -f fails and is reported
  try {
    return plot(argc, argv);
  } catch (const Refusal& refusal) {
    return fail(refusal.what());
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the grid and span of ./param.dat");
  }
}
