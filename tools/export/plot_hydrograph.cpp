// kinflow-plot hydrograph: the daily mean and maximum of cells over every
// month of the run, as CSV and a picture.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/start_directory.h"
#include "case_grid.h"
#include "results.h"

#include "gnuplot.h"
#include "plot_common.h"
#include "plot_points.h"

namespace kinflow {

int hydrograph(int argc, char** argv) {
  bool byCell = false, png = true;
  int row = 0, col = 0, radius = 3;
  std::vector<std::pair<double, double>> points;
  std::string pngPath;
  CommandLine line;
  if (!readCommandOptions(kPlotHydrograph, argc, argv, line)) return 1;
  if (const SettingValue* cell = line.values.find("cell")) {
    parseInt(cell->parts[0].c_str(), row);
    parseInt(cell->parts[1].c_str(), col);
    byCell = true;
  }
  for (const SettingValue& at : givenValues(line, "at")) {
    double lat = 0.0, lon = 0.0;
    parseDouble(at.parts[0].c_str(), lat);
    parseDouble(at.parts[1].c_str(), lon);
    points.emplace_back(lat, lon);
  }
  radius = static_cast<int>(line.values.integer("snap"));
  if (line.values.given("png")) pngPath = commandLinePath(line.values.text("png"));
  png = !line.values.on("no_png");
  if (byCell == !points.empty())
    return fail("hydrograph needs either --cell ROW COL or --at LAT LON");

  ResultSet results;
  std::string error, note;
  if (!results.load(".", error)) return fail(error);
  if (!results.chooseMonths("", error, note)) return fail(error);
  const RunParameters& p = results.params();
  std::vector<GridCell> cells;
  if (byCell) {
    if (row < 0 || row >= p.nRow || col < 0 || col >= p.nCol) {
      return fail("cell row " + std::to_string(row) + ", column " + std::to_string(col) +
                  " lies outside the grid of " + std::to_string(p.nRow) + " rows and " +
                  std::to_string(p.nCol) + " columns");
    }
    cells.push_back({row, col});
  }
  // The rasters' sizes vouch for the grid before its axes are built.
  for (const ResultMonth m : results.months()) {
    if (!results.checkMonth(m, error)) return fail(error);
  }
  const GridAxes& axes = results.axes();
  if (!byCell && !cellsAtPoints(results, points, radius, cells, error)) return fail(error);
  std::vector<long long> index;
  std::vector<std::string> where, label;
  for (const GridCell& cell : cells) {
    const int fileRow = p.nRow - 1 - cell.row;
    index.push_back(static_cast<long long>(fileRow) * p.nCol + cell.col);
    where.push_back("grid row " + std::to_string(cell.row) + ", column " +
                    std::to_string(cell.col) + " (" +
                    latLonText(axes.lat[fileRow], axes.lon[cell.col]) + ")");
    label.push_back("r" + std::to_string(cell.row) + "_c" + std::to_string(cell.col));
  }
  const bool several = cells.size() > 1;

  std::ostringstream csv;
  if (several) {
    csv << "date";
    for (const std::string& l : label) csv << ',' << l << "_mean_m3s," << l << "_max_m3s";
    csv << '\n';
  } else {
    csv << "date,discharge_mean_m3s,discharge_max_m3s\n";
  }
  std::vector<char> any(cells.size(), 0);
  for (const ResultMonth m : results.months()) {
    LayerReader mean(results.rasterPath(m, Raster::DailyMean), results.layerSize());
    LayerReader max(results.rasterPath(m, Raster::DailyMax), results.layerSize());
    for (int d = 0; d < m.days; ++d) {
      char line[96];
      std::snprintf(line, sizeof line, "%04d-%02d-%02d", m.year, m.month, d + 1);
      csv << line;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        float q = 0.0f, qMax = 0.0f;
        if (!mean.valueAt(d, index[k], q, error) || !max.valueAt(d, index[k], qMax, error))
          return fail(error);
        for (const auto& [value, kind] :
             {std::make_pair(q, Raster::DailyMean), std::make_pair(qMax, Raster::DailyMax)}) {
          if (!std::isfinite(value))
            return fail(notFinite(results.rasterPath(m, kind), d, cells[k], value));
        }
        // Nine significant digits read back as the very same float.
        csv << ',';
        if (q != kFillValue) csv << number("%.9g", q);
        csv << ',';
        if (qMax != kFillValue) csv << number("%.9g", qMax);
        any[k] = any[k] || q != kFillValue || qMax != kFillValue;
      }
      csv << '\n';
    }
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (!any[k]) return fail(where[k] + " is not on a selected river: it holds no discharge");
  }
  std::fputs(csv.str().c_str(), stdout);
  std::fflush(stdout);
  if (!png) return 0;

  if (pngPath.empty()) {
    pngPath = results.outputDir() + "/hydrograph";
    for (const GridCell& cell : cells)
      pngPath += "_r" + std::to_string(cell.row) + "_c" + std::to_string(cell.col);
    pngPath += ".png";
  }
  ScratchFile data("kinflow-plot-csv");
  const std::string text = csv.str();
  data.write(text);
  const size_t days = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
  const char* style = days <= 62 ? "linespoints pt 7 ps 0.6" : "lines";
  PngOutput picture(pngPath);
  std::ostringstream gp;
  gp << kTerminal << "set output " << gpQuote(picture.temporary()) << "\n"
     << "set datafile separator ','\n"
     << "set xdata time\n"
     << "set timefmt '%Y-%m-%d'\n"
     << "set format x \"%d %b\\n%Y\"\n"
     << (results.months().calendar() == CalendarKind::Standard
             ? "set xlabel 'Date'\n"
             : "set xlabel 'Date (model calendar: February has 28 days)'\n")
     << "set ylabel 'Discharge [m^3 s^{-1}]'\n"
     << "set title "
     << gpQuote(several ? "Daily mean discharge at " + std::to_string(cells.size()) + " cells"
                        : "Hydrograph at " + where[0])
     << "\n"
     << "set grid\n"
     << "set key top left Left reverse box opaque\n"
     << "set autoscale xfix\n"
     << "set yrange [*<0:*]\n"
     << "set offsets 0, 0, graph 0.05, 0\n"
     << "f = " << gpQuote(data.path()) << "\n";
  if (several) {
    gp << "plot ";
    for (std::size_t k = 0; k < cells.size(); ++k) {
      gp << (k ? ", \\\n     " : "") << "f skip 1 using 1:" << 2 + 2 * k << " with " << style
         << " lw 2 title " << gpQuote(where[k]);
    }
    gp << "\n";
  } else {
    gp << "plot f skip 1 using 1:3 with " << style
       << " lw 1.5 lc rgb '#e6550d' title 'largest hourly discharge of the day', \\\n"
       << "     f skip 1 using 1:2 with " << style
       << " lw 2.5 lc rgb '#08519c' title 'daily mean discharge'\n";
  }
  if (!runGnuplot(gp.str(), error) || !picture.commit(error)) return fail(error);
  std::fprintf(stderr, "kinflow-plot: hydrograph of %s written to %s\n",
               several ? (std::to_string(cells.size()) + " cells").c_str() : where[0].c_str(),
               pngPath.c_str());
  return 0;
}

}  // namespace kinflow
