// kinflow-plot: the hydrograph of one cell (CSV and PNG) and the map of a
// month's largest daily maximum (PNG), drawn by gnuplot.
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
#include "forcing/ROF.h"
#include "case_grid.h"
#include "results.h"

extern char** environ;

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

int fail(const std::string& message) {
  std::fprintf(stderr, "kinflow-plot: %s\n", message.c_str());
  return 1;
}

bool parseInt(const char* s, int& v) {
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || x < std::numeric_limits<int>::min() ||
      x > std::numeric_limits<int>::max()) {
    return false;
  }
  v = static_cast<int>(x);
  return true;
}

bool parseDouble(const char* s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return end != s && *end == '\0' && errno == 0 && std::isfinite(v);
}

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string latLonText(double lat, double lon) {
  return number("%.4f", std::fabs(lat)) + "°" + (lat < 0 ? "S" : "N") + ", " + number("%.4f", std::fabs(lon)) + "°" +
         (lon < 0 ? "W" : "E");
}

// A raster value that no run writes: gnuplot could not draw it.
std::string notFinite(const std::string& path, int day, const GridCell& cell, float value) {
  std::ostringstream line;
  line << path << ": day " << day + 1 << ", grid row " << cell.row << ", column " << cell.col << " holds " << value
       << ", not a finite discharge";
  return line.str();
}

// A string literal of gnuplot's single-quoted kind.
std::string gpQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("''") : std::string(1, c);
  return q + "'";
}

class TempFile {
 public:
  explicit TempFile(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kinflow-plot-" + tag + "-XXXXXX";
    std::vector<char> buf(path_.begin(), path_.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd >= 0) {
      close(fd);
      path_ = buf.data();
    } else {
      path_.clear();
    }
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
  }
  return last;
}

// Runs gnuplot on `script`; its complaints are reduced to one line.
bool runGnuplot(const std::string& script, std::string& error) {
  TempFile scriptFile("script");
  TempFile errFile("stderr");
  if (!scriptFile.ok() || !errFile.ok() || !writeFile(scriptFile.path(), script.data(), script.size())) {
    error = "cannot write temporary files for gnuplot";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.path().c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string prog = "gnuplot";
  std::string arg = scriptFile.path();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "gnuplot cannot be started (" + std::string(std::strerror(spawned)) +
            "); install the Debian package gnuplot-nox";
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string why = lastLine(errFile.path());
    error = "gnuplot failed" + (why.empty() ? std::string() : ": " + why);
    return false;
  }
  return true;
}

// Colour-bar labels at 1, 2 and 5 times the powers of ten within [lo, hi]:
// decades alone leave a short range with one or two labels. A range of many
// decades gets the powers of ten only.
std::string logTics(double lo, double hi) {
  const int first = static_cast<int>(std::floor(std::log10(lo)));
  const int last = static_cast<int>(std::ceil(std::log10(hi)));
  const std::vector<double> steps = last - first > 4 ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0, 5.0};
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

const char* const kTerminal =
    "set encoding utf8\n"
    "set terminal pngcairo size 1100,600 enhanced font 'DejaVu Sans,11'\n";

// The cells of the --at points: snapped to the river network as kinflow
// snaps its gauges when the case's rasters are here, else the nearest cell.
bool cellsAtPoints(const ResultSet& results, const std::vector<std::pair<double, double>>& points, int radius,
                   std::vector<GridCell>& cells, std::string& error) {
  const RunParameters& p = results.params();
  struct stat info {};
  if (::stat("./topoData/flowAcc.bin", &info) != 0) {
    for (const auto& [lat, lon] : points) {
      GridCell cell{};
      if (!nearestCell(results.axes(), lat, lon, cell, error)) return false;
      std::fprintf(stderr, "kinflow-plot: no ./topoData here, so %s is not snapped: row %d, column %d, the nearest cell\n",
                   latLonText(lat, lon).c_str(), cell.row, cell.col);
      cells.push_back(cell);
    }
    return true;
  }
  std::vector<GaugePoint> gaugePoints;
  for (const auto& [lat, lon] : points) gaugePoints.push_back({"", lat, lon});
  std::vector<PlacedGauge> placed;
  if (!snapPoints(p, gaugePoints, radius, "", placed, error)) return false;
  for (const PlacedGauge& g : placed) {
    std::fprintf(stderr, "kinflow-plot: %s snaps to row %d, column %d (%s), %.2f cells away, river %d, upstream area %.3f km2\n",
                 latLonText(g.point.lat, g.point.lon).c_str(), g.choice.row, g.choice.col,
                 latLonText(g.lat, g.lon).c_str(), g.choice.distance, g.riverNum, g.upstreamKm2);
    cells.push_back({g.choice.row, g.choice.col});
  }
  return true;
}

int hydrograph(int argc, char** argv) {
  bool byCell = false, png = true;
  int row = 0, col = 0, radius = 3;
  std::vector<std::pair<double, double>> points;
  std::string pngPath;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cell" && i + 2 < argc) {
      if (!parseInt(argv[i + 1], row) || !parseInt(argv[i + 2], col)) {
        return fail("--cell needs two integers, ROW and COL");
      }
      byCell = true;
      i += 2;
    } else if (arg == "--at" && i + 2 < argc) {
      double lat = 0.0, lon = 0.0;
      if (!parseDouble(argv[i + 1], lat) || !parseDouble(argv[i + 2], lon)) {
        return fail("--at needs two numbers, LAT and LON in degrees");
      }
      points.emplace_back(lat, lon);
      i += 2;
    } else if (arg == "--snap" && i + 1 < argc) {
      if (!parseInt(argv[++i], radius) || radius < 0 || radius > 1000) {
        return fail("--snap needs a whole number of cells from 0 to 1000");
      }
    } else if (arg == "--png" && i + 1 < argc) {
      pngPath = argv[++i];
    } else if (arg == "--no-png") {
      png = false;
    } else {
      return fail("unknown argument '" + arg + "' (see --help)");
    }
  }
  if (byCell == !points.empty()) return fail("hydrograph needs either --cell ROW COL or --at LAT LON");

  ResultSet results;
  std::string error, note;
  if (!results.load(".", error)) return fail(error);
  if (!results.chooseMonths("", error, note)) return fail(error);
  const RunParameters& p = results.params();
  std::vector<GridCell> cells;
  if (byCell) {
    if (row < 0 || row >= p.nRow || col < 0 || col >= p.nCol) {
      return fail("cell row " + std::to_string(row) + ", column " + std::to_string(col) + " lies outside the grid of " +
                  std::to_string(p.nRow) + " rows and " + std::to_string(p.nCol) + " columns");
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
    where.push_back("grid row " + std::to_string(cell.row) + ", column " + std::to_string(cell.col) + " (" +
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
        if (!mean.valueAt(d, index[k], q, error) || !max.valueAt(d, index[k], qMax, error)) return fail(error);
        for (const auto& [value, kind] : {std::make_pair(q, Raster::DailyMean), std::make_pair(qMax, Raster::DailyMax)}) {
          if (!std::isfinite(value)) return fail(notFinite(results.rasterPath(m, kind), d, cells[k], value));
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
    for (const GridCell& cell : cells) pngPath += "_r" + std::to_string(cell.row) + "_c" + std::to_string(cell.col);
    pngPath += ".png";
  }
  TempFile data("csv");
  const std::string text = csv.str();
  if (!data.ok() || !writeFile(data.path(), text.data(), text.size())) return fail("cannot write a temporary file");
  const size_t days = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
  const char* style = days <= 62 ? "linespoints pt 7 ps 0.6" : "lines";
  std::ostringstream gp;
  gp << kTerminal << "set output " << gpQuote(pngPath) << "\n"
     << "set datafile separator ','\n"
     << "set xdata time\n"
     << "set timefmt '%Y-%m-%d'\n"
     << "set format x \"%d %b\\n%Y\"\n"
     << "set xlabel 'Date (model calendar: February has 28 days)'\n"
     << "set ylabel 'Discharge [m^3 s^{-1}]'\n"
     << "set title " << gpQuote(several ? "Daily mean discharge at " + std::to_string(cells.size()) + " cells"
                                        : "Hydrograph at " + where[0]) << "\n"
     << "set grid\n"
     << "set key top left Left reverse box opaque\n"
     << "set autoscale xfix\n"
     << "set yrange [*<0:*]\n"
     << "set offsets 0, 0, graph 0.05, 0\n"
     << "f = " << gpQuote(data.path()) << "\n";
  if (several) {
    gp << "plot ";
    for (std::size_t k = 0; k < cells.size(); ++k) {
      gp << (k ? ", \\\n     " : "") << "f skip 1 using 1:" << 2 + 2 * k << " with " << style << " lw 2 title "
         << gpQuote(where[k]);
    }
    gp << "\n";
  } else {
    gp << "plot f skip 1 using 1:3 with " << style << " lw 1.5 lc rgb '#e6550d' title 'largest hourly discharge of the day', \\\n"
       << "     f skip 1 using 1:2 with " << style << " lw 2.5 lc rgb '#08519c' title 'daily mean discharge'\n";
  }
  if (!runGnuplot(gp.str(), error)) return fail(error);
  std::fprintf(stderr, "kinflow-plot: hydrograph of %s written to %s\n",
               several ? (std::to_string(cells.size()) + " cells").c_str() : where[0].c_str(), pngPath.c_str());
  return 0;
}

bool parseMonth(const std::string& s, ResultMonth& m) {
  std::string digits;
  for (char c : s) {
    if (c != '-') digits += c;
  }
  int ym = 0;
  if (digits.size() < 5 || s.find_first_not_of("0123456789-") != std::string::npos || !parseInt(digits.c_str(), ym)) {
    return false;
  }
  m.year = ym / 100;
  m.month = ym % 100;
  if (m.month < 1 || m.month > 12) return false;
  m.days = dayMonth[m.month - 1];
  return true;
}

int map(int argc, char** argv) {
  if (argc < 3) return fail("map needs a month, YYYYMM");
  ResultMonth m{};
  if (!parseMonth(argv[2], m)) return fail("month '" + std::string(argv[2]) + "' is not of the form YYYYMM");
  std::string pngPath;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--png" && i + 1 < argc) {
      pngPath = argv[++i];
    } else {
      return fail("unknown argument '" + arg + "' (see --help)");
    }
  }

  ResultSet results;
  std::string error;
  if (!results.load(".", error)) return fail(error);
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
        const GridCell cell{p.nRow - 1 - static_cast<int>(k / p.nCol), static_cast<int>(k % p.nCol)};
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
  TempFile data("map");
  if (!data.ok() || !writeFile(data.path(), peak.data(), peak.size() * sizeof(float))) {
    return fail("cannot write a temporary file");
  }
  const double half = axes.cellDeg / 2.0;
  const double latMid = (axes.lat.front() + axes.lat.back()) / 2.0;
  // Plate carree stretched by 1/cos(latitude) so that shapes look right at
  // the grid's middle latitude.
  const double ratio = 1.0 / std::cos(latMid * std::acos(-1.0) / 180.0);
  std::ostringstream gp;
  gp.precision(12);
  gp << "set encoding utf8\n"
     << "set terminal pngcairo size 1000,850 enhanced font 'DejaVu Sans,11'\n"
     << "set output " << gpQuote(pngPath) << "\n"
     << "set title \"Largest daily maximum discharge, " << monthName(m.month) << " " << m.year
     << "\\n{/*0.8 blank cells are not on a selected river}\"\n"
     << "set xlabel 'Longitude [°E]'\n"
     << "set ylabel 'Latitude [°N]'\n"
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
     << ") format='%float' origin=(" << axes.lon.front() << "," << axes.lat.front() << ") dx=" << axes.cellDeg
     << " dy=" << axes.cellDeg << " with image\n";
  if (!runGnuplot(gp.str(), error)) return fail(error);
  std::fprintf(stderr, "kinflow-plot: map written to %s\n", pngPath.c_str());
  return 0;
}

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
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the grid and span of ./param.dat");
  }
}
