// kinflow-plot: the hydrograph of one cell (CSV and PNG) and the map of a
// month's largest daily maximum (PNG), drawn by gnuplot.
#include <cstdio>
#include <new>
#include <string>

#include "base/console.h"
#include "plot_common.h"

namespace {

const char* const kUsage =
    "Usage: kinflow-plot hydrograph (--cell ROW COL | --at LAT LON ...) [--snap N] [--png FILE | --no-png]\n"
    "       kinflow-plot map YYYYMM [--png FILE]\n"
    "Run in a case directory after kinflow; reads ./param.dat and the result rasters in ./output.\n"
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
    "Pictures need gnuplot (Debian package gnuplot-nox).\n";

int plot(int argc, char** argv) {
  if (argc < 2) return fail("missing command: hydrograph or map (see --help)");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "hydrograph") return hydrograph(argc, argv);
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
