// kinflow-plot map: a month's largest daily maximum of every cell, on a
// logarithmic colour scale.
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
#include "model/calendar.h"
#include "case_grid.h"
#include "results.h"

#include "gnuplot.h"
#include "map_axes.h"
#include "month_peak.h"
#include "plot_common.h"

namespace kinflow {

namespace {

// Colour-bar labels at 1, 2 and 5 times the powers of ten within [lo, hi]:
// decades alone leave a short range with one or two labels. A range of many
// decades gets the powers of ten only.
std::string logTics(double lo, double hi) {
  const int first = static_cast<int>(std::floor(std::log10(lo)));
  const int last = static_cast<int>(std::ceil(std::log10(hi)));
  const std::vector<double> steps =
      last - first > 4 ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0, 5.0};
  std::string tics;
  for (int e = first; e <= last; ++e) {
    for (double f : steps) {
      const double v = f * std::pow(10.0, e);
      if (v < lo * (1 - 1e-9) || v > hi * (1 + 1e-9)) continue;
      if (!tics.empty()) tics += ", ";
      tics += "'" + number("%g", v) + "' " + number("%.17g", v);
    }
  }
  return tics;
}

}  // namespace

int map(int argc, char** argv) {
  CommandLine line;
  if (!readCommandOptions(kPlotMap, argc, argv, line, true)) return 1;
  if (line.operands.empty()) return fail("map needs a month, YYYYMM");
  if (line.operands.size() > 1)
    return fail("unknown argument '" + line.operands[1] + "' (see --help)");
  ResultMonth m{};
  if (!parseMonthArgument(line.operands[0], m)) {
    return fail("month '" + line.operands[0] + "' is not of the form YYYYMM or YYYY-MM");
  }
  std::string pngPath;
  if (line.values.given("png")) pngPath = commandLinePath(line.values.text("png"));

  ResultSet results;
  std::string error;
  if (!results.load(".", error)) return fail(error);
  m.days = results.monthDays(m.year, m.month);
  if (!results.checkMonth(m, Raster::DailyMax, error)) return fail(error);
  const RunParameters& p = results.params();
  const GridAxes& axes = results.axes();

  // Largest daily maximum of each cell; NaN, which gnuplot leaves blank, for
  // cells that are not simulated.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> peak(static_cast<size_t>(results.layerSize()), nan);
  std::vector<float> layer;
  LayerReader reader(results.rasterPath(m, Raster::DailyMax), results.layerSize());
  for (int d = 0; d < m.days; ++d) {
    if (!reader.next(layer, error)) return fail(error);
    for (size_t k = 0; k < layer.size(); ++k) {
      if (!std::isfinite(layer[k])) {
        const GridCell cell{p.nRow - 1 - static_cast<int>(k / p.nCol),
                            static_cast<int>(k % p.nCol)};
        return fail(notFinite(results.rasterPath(m, Raster::DailyMax), d, cell, layer[k]));
      }
      if (layer[k] != kFillValue && !(layer[k] <= peak[k])) peak[k] = layer[k];
    }
  }
  float lo = std::numeric_limits<float>::infinity(), hi = 0.0f;
  bool any = false;
  for (float v : peak) {
    if (std::isnan(v)) continue;
    any = true;
    if (v > 0.0f && v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (!any) return fail(results.rasterPath(m, Raster::DailyMax) + " holds no simulated cell");
  if (hi <= 0.0f) {
    lo = 1e-3f;
    hi = 1.0f;
  } else if (!(lo < hi)) {
    lo = hi / 10.0f;
    hi = hi * 10.0f;
  }
  // Zero cannot sit on a logarithmic scale: such cells take the lowest colour.
  for (float& v : peak) {
    if (!std::isnan(v) && v < lo) v = lo;
  }

  char tag[16];
  std::snprintf(tag, sizeof tag, "%4d%02d", m.year, m.month);
  if (pngPath.empty()) pngPath = results.outputDir() + "/" + tag + "_maxDischargeMap.png";
  ScratchFile data("kinflow-plot-map");
  data.write(peak.data(), peak.size() * sizeof(float));
  const double half = axes.cellDeg / 2.0;
  const double latMid = (axes.lat.front() + axes.lat.back()) / 2.0;
  // Plate carree stretched by 1/cos(latitude) so that shapes look right at
  // the grid's middle latitude.
  const double ratio = 1.0 / std::cos(latMid * std::acos(-1.0) / 180.0);
  PngOutput picture(pngPath);
  std::ostringstream gp;
  gp.precision(12);
  gp << "set encoding utf8\n"
     << "set terminal pngcairo size 1000,850 enhanced font 'DejaVu Sans,11'\n"
     << "set output " << gpQuote(picture.temporary()) << "\n"
     << "set title \"Largest daily maximum discharge, " << monthName(m.month) << " " << m.year
     << "\\n{/*0.8 blank cells are not on a selected river}\"\n"
     << "set xlabel 'Longitude'\n"
     << "set ylabel 'Latitude'\n"
     << "set xtics " << degreeTics(axes.lon.front() - half, axes.lon.back() + half, 'E', 'W')
     << "\n"
     << "set ytics " << degreeTics(axes.lat.front() - half, axes.lat.back() + half, 'N', 'S')
     << "\n"
     << "set cblabel 'Discharge [m^3 s^{-1}]'\n"
     << "set logscale cb\n"
     << "set cbrange [" << lo << ":" << hi << "]\n"
     << "set cbtics (" << logTics(lo, hi) << ")\n"
     << "set palette defined (0 '#c7e9b4', 1 '#7fcdbb', 2 '#41b6c4', 3 '#1d91c0', 4 '#225ea8', 5 '#0c2c84')\n"
     << "set xrange [" << axes.lon.front() - half << ":" << axes.lon.back() + half << "]\n"
     << "set yrange [" << axes.lat.front() - half << ":" << axes.lat.back() + half << "]\n"
     << "set size ratio -" << ratio << "\n"
     << "set tics out nomirror\n"
     << "set grid front lc rgb '#bbbbbb' dt 3\n"
     << "unset key\n"
     << "plot " << gpQuote(data.path()) << " binary array=(" << p.nCol << "," << p.nRow
     << ") format='%float' origin=(" << axes.lon.front() << "," << axes.lat.front()
     << ") dx=" << axes.cellDeg << " dy=" << axes.cellDeg << " with image\n";
  if (!runGnuplot(gp.str(), error) || !picture.commit(error)) return fail(error);
  std::fprintf(stderr, "kinflow-plot: map written to %s\n", pngPath.c_str());
  return 0;
}

}  // namespace kinflow
