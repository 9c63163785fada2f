// kinflow-plot: the hydrograph of one cell (CSV and PNG) and the map of a
// month's largest daily maximum (PNG), drawn by gnuplot.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/start_directory.h"
#include "plot_common.h"

namespace {

const char* const kUsage =
    "Usage: kinflow-plot [-C DIR] hydrograph (--cell ROW COL | --at LAT LON ...) [--snap N] [--png FILE | --no-png]\n"
    "       kinflow-plot [-C DIR] map YYYYMM [--png FILE]\n"
    "       kinflow-plot [-C DIR] gauges [--gauges FILE [--snap N]]\n"
    "                    [--observed FILE [--observed-units m3/s|ft3/s] [--from YYYY-MM-DD]]\n"
    "Run in a case directory after kinflow; reads ./param.dat and the result rasters in ./output.\n"
    "  -C DIR      work in the case directory DIR; paths given on the command line are still\n"
    "              taken from the directory the command was started in\n"
    "\n"
    "hydrograph  Daily mean and daily maximum discharge of one cell over every month of the run.\n"
    "            Writes CSV on standard output (date,discharge_mean_m3s,discharge_max_m3s) and\n"
    "            a PNG, by default ./output/hydrograph_rROW_cCOL.png.\n"
    "  --cell ROW COL  grid row and column as the simulator counts them: row 0 is the\n"
    "                  northernmost row, column 0 the westernmost\n"
    "  --at LAT LON    a point (degrees north, degrees east), snapped as kinflow --gauges\n"
    "                  snaps gauges: from the cell whose centre is nearest (a point on the edge\n"
    "                  between two cells takes the northern or eastern one) to the simulated\n"
    "                  river cell of largest flow accumulation within N cells; what was chosen\n"
    "                  is printed on standard error. Repeat --at for several points: the CSV\n"
    "                  then holds ROW_COL_mean_m3s and _max_m3s columns for each. Without\n"
    "                  ./topoData the nearest cell itself is taken.\n"
    "  --snap N        the radius of that search, in cells (default 3)\n"
    "map         PNG map of each cell's largest daily maximum discharge in month YYYYMM (or\n"
    "            YYYY-MM), logarithmic colour scale; cells not simulated stay blank and cells\n"
    "            of zero discharge take the lowest colour. Default ./output/YYYYMM_maxDischargeMap.png.\n"
    "  --png FILE  write the picture to FILE\n"
    "  --no-png    hydrograph only: write the CSV alone\n"
    "gauges      The hourly series of every gauge of the run (./output/YYYYMM_gauges.csv, from\n"
    "            kinflow --gauges), one PNG per gauge: ./output/gauge_NAME.png (characters other\n"
    "            than letters, digits, '.', '_' and '-' in NAME become '_').\n"
    "  --gauges FILE  the gauge file the run was given: the titles then name each gauge's\n"
    "                 upstream area (placed as kinflow places them; --snap N as kinflow's)\n"
    "  --observed FILE  observed discharge drawn beside the simulated, and scores of the\n"
    "                 simulated against it printed and written to ./output/gauge_scores.csv\n"
    "                 (gauge,days,nse,kge,r,beta,gamma,pbias_percent) over the days both hold,\n"
    "                 at daily resolution. FILE: a first line time,NAME,... with the gauges'\n"
    "                 names and a value per gauge on each line, or gauge,time,discharge and\n"
    "                 one value a line; a time is a day (YYYY-MM-DD, the day's mean) or an\n"
    "                 hour (YYYY-MM-DDTHH:00, the mean of the hour that starts then); values in\n"
    "                 m3 s-1, empty, NaN or NA for a gap. A day given by the hour counts only\n"
    "                 when all 24 hours are present. KGE is the 2012 form (gamma: CV ratio).\n"
    "                 Each picture shows its gauge's scores; the observed line is named by what\n"
    "                 the file gives (daily means, hourly values).\n"
    "  --observed-units U  the observed values' units: m3/s (the default) or ft3/s, converted\n"
    "                 exactly (1 ft3 = 0.028316846592 m3)\n"
    "  --from YYYY-MM-DD  score the days from this one on (a day of the run), leaving out the\n"
    "                 spin-up before it; the pictures still show the whole run, the day marked\n"
    "Pictures need gnuplot (Debian package gnuplot-nox).\n";

int plot(int argc, char** argv) {
  // -C DIR, wherever it stands, is taken out before the command reads its own.
  std::vector<char*> args;
  std::string directory;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && arg.compare(0, 2, "-C") == 0 && (arg.size() > 2 || i + 1 < argc)) {
      directory = arg.size() > 2 ? arg.substr(2) : argv[++i];
      if (directory.empty()) return fail("-C needs a directory");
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
    std::fputs(kUsage, stdout);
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
