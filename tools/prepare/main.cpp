// kinflow-prepare: a kinflow case from a DEM GeoTIFF and, optionally, a D8
// flow-direction raster of a hydrography product: param.dat, the four
// topography rasters, the river list, and empty input/ and output/.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "basins.h"
#include "case_files.h"
#include "depression_fill.h"
#include "flow_codes.h"
#include "flow_network.h"
#include "geo_raster.h"
#include "outlet_snap.h"
#include "case/param_file.h"
#include "steepest_descent.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage[] = {
    "usage: kinflow-prepare --dem DEM.tif --out CASE [options]",
    "  --flowdir DIR.tif        D8 directions of a hydrography product, on the DEM's grid",
    "  --flowdir-codes esri|taudem|kinflow",
    "                           how DIR.tif codes directions (required with --flowdir)",
    "  --rivers all|largest:N   basins to list for simulation (default all, or only the",
    "                           --outlet basins when outlets are given)",
    "  --outlet LAT,LON         list the basin draining through this point; repeatable",
    "  --snap N                 cells around an outlet point to search for the largest",
    "                           flow accumulation (default 3)",
    "  --bbox W S E N           use only the cells within this box (degrees)",
};

struct OutletRequest {
  std::string text;
  double lat = 0.0;
  double lon = 0.0;
};

struct Options {
  std::string dem;
  std::string out;
  std::string flowdir;
  std::string codesName;
  FlowCodes codes = FlowCodes::Esri;
  bool riversGiven = false;
  long long largest = -1;  // -1: all
  std::vector<OutletRequest> outlets;
  long long snap = 3;
  bool bbox = false;
  double box[4] = {0, 0, 0, 0};  // west, south, east, north
};

bool parseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

bool parseCount(const std::string& text, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  value = std::stoll(text);
  return true;
}

void refuseUsage(const std::string& line) {
  // The reason, then the usage; the refusal's line comes last.
  for (const char* usage : kUsage) sayLine(usage);
  stopRun(line);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  auto value = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) refuseUsage("kinflow-prepare: " + name + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      for (const char* usage : kUsage) sayLine(usage);
      std::exit(0);
    } else if (name == "--dem") {
      o.dem = value(i, name);
    } else if (name == "--out") {
      o.out = value(i, name);
    } else if (name == "--flowdir") {
      o.flowdir = value(i, name);
    } else if (name == "--flowdir-codes") {
      o.codesName = value(i, name);
      if (!parseFlowCodes(o.codesName, o.codes)) {
        refuseUsage("kinflow-prepare: --flowdir-codes " + o.codesName + ": needs esri, taudem or kinflow");
      }
    } else if (name == "--rivers") {
      const std::string v = value(i, name);
      o.riversGiven = true;
      if (v == "all") {
        o.largest = -1;
      } else if (v.rfind("largest:", 0) != 0 || !parseCount(v.substr(8), o.largest) || o.largest < 1) {
        refuseUsage("kinflow-prepare: --rivers " + v + ": needs all or largest:N with N at least 1");
      }
    } else if (name == "--outlet") {
      OutletRequest r;
      r.text = value(i, name);
      const auto comma = r.text.find(',');
      if (comma == std::string::npos || !parseReal(r.text.substr(0, comma), r.lat) ||
          !parseReal(r.text.substr(comma + 1), r.lon) || std::fabs(r.lat) > 90.0) {
        refuseUsage("kinflow-prepare: --outlet " + r.text + ": needs LAT,LON in degrees");
      }
      o.outlets.push_back(r);
    } else if (name == "--snap") {
      const std::string v = value(i, name);
      if (!parseCount(v, o.snap)) refuseUsage("kinflow-prepare: --snap " + v + ": needs a whole number of cells");
    } else if (name == "--bbox") {
      if (i + 4 >= argc) refuseUsage("kinflow-prepare: --bbox needs four values: W S E N");
      for (double& v : o.box) {
        const std::string text = argv[++i];
        if (!parseReal(text, v)) refuseUsage("kinflow-prepare: --bbox " + text + ": not a number");
      }
      o.bbox = true;
    } else {
      refuseUsage("kinflow-prepare: unknown option " + name);
    }
  }
  if (o.dem.empty() || o.out.empty()) refuseUsage("kinflow-prepare: --dem and --out are required");
  if (!o.flowdir.empty() && o.codesName.empty()) {
    refuseUsage("kinflow-prepare: --flowdir needs --flowdir-codes esri, taudem or kinflow");
  }
  if (o.flowdir.empty() && !o.codesName.empty()) {
    refuseUsage("kinflow-prepare: --flowdir-codes needs --flowdir");
  }
  return o;
}

std::string fixed(double value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string place(const GridFrame& f, int i) {
  const int r = i / f.cols;
  const int c = i % f.cols;
  return "row " + std::to_string(r) + ", column " + std::to_string(c) + " (" + fixed(f.centreLat(r), 5) +
         ", " + fixed(f.centreLon(c), 5) + ")";
}

// Elevation written for a cell without data: the lowest of its neighbours
// with data, so a river leaving into it drops by zero or more. kinflow never
// routes such a cell; only the slopes of the reaches draining into it see it.
float elevationWithoutData(const std::vector<float>& dem, const terrain::GridShape& grid, int i, float lowest) {
  const int r = i / grid.cols;
  const int c = i % grid.cols;
  float best = HUGE_VALF;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      const int nr = r + dr;
      const int nc = c + dc;
      if (!grid.inside(nr, nc) || !grid.hasData(nr * grid.cols + nc)) continue;
      best = std::min(best, dem[nr * grid.cols + nc]);
    }
  }
  return best == HUGE_VALF ? lowest : best;
}

int prepare(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);

  // Every input is read and checked before anything is written.
  GeoRasterFile demFile(o.dem);
  Window window{0, 0, demFile.frame().rows, demFile.frame().cols};
  if (o.bbox) window = windowOfBox(demFile.frame(), o.box[0], o.box[1], o.box[2], o.box[3]);
  const GeoRaster dem = demFile.read(window);
  const GridFrame& f = dem.frame;
  if (f.rows < 3 || f.cols < 3) {
    stopRun(o.dem + ": " + f.describe() + "; needs at least 3 x 3 cells (the edge cells are never simulated)");
  }

  terrain::GridShape grid;
  grid.rows = f.rows;
  grid.cols = f.cols;
  grid.valid = dem.valid;
  const int n = grid.cells();

  std::vector<std::int32_t> flowDir(n, 0);
  std::vector<float> elevation(n, 0.0f);
  for (int i = 0; i < n; ++i) {
    if (grid.hasData(i)) elevation[i] = static_cast<float>(dem.values[i]);
  }
  const terrain::CellGeometry geometry = terrain::CellGeometry::latLon(f.rows, f.northDeg, f.cellDeg);
  std::string directionSource;
  if (!o.flowdir.empty()) {
    GeoRasterFile dirFile(o.flowdir);
    if (!sameGrid(dirFile.frame(), demFile.frame())) {
      stopRun(o.flowdir + ": grid of " + dirFile.frame().describe() + "; needs the DEM's grid of " +
              demFile.frame().describe());
    }
    const GeoRaster dirs = dirFile.read(window);
    for (int i = 0; i < n; ++i) {
      if (!dirs.valid[i]) grid.valid[i] = 0;
      if (!grid.hasData(i)) continue;
      flowDir[i] = recodeFlowDirection(o.codes, dirs.values[i]);
      if (flowDir[i] < 0) {
        char value[40];
        std::snprintf(value, sizeof value, "%.10g", dirs.values[i]);
        stopRun(o.flowdir + ": value " + value +
                " at " + place(f, i) + " is not one of the " + describeFlowCodes(o.codes));
      }
    }
    directionSource = "from " + o.flowdir + " (" + o.codesName + " codes)";
  }
  int withData = 0;
  for (int i = 0; i < n; ++i) withData += grid.hasData(i) ? 1 : 0;
  if (withData == 0) stopRun(o.dem + ": no cell holds data");

  if (o.flowdir.empty()) {
    const std::vector<float> before = elevation;
    terrain::fillDepressions(elevation, grid);
    flowDir = terrain::steepestDescent(elevation, grid, geometry);
    int raised = 0;
    for (int i = 0; i < n; ++i) raised += elevation[i] != before[i] ? 1 : 0;
    directionSource = "from the DEM by steepest descent, " + std::to_string(raised) +
                      " cells raised to fill depressions and flats";
  }

  terrain::FlowNetwork net;
  try {
    net = terrain::traceFlow(flowDir, grid);
  } catch (const terrain::FlowLoop& loop) {
    // The library names the cell by row and column; say where it is too.
    const std::string& source = o.flowdir.empty() ? o.dem : o.flowdir;
    stopRun(source + ": flow directions loop through the cell at " + place(f, loop.cell));
  }

  // Basins worth a number hold at least one cell kinflow simulates.
  std::vector<std::uint8_t> simulated(n, 0);
  for (int r = 1; r < f.rows - 1; ++r) {
    for (int c = 1; c < f.cols - 1; ++c) simulated[r * f.cols + c] = grid.hasData(r * f.cols + c) ? 1 : 0;
  }
  const terrain::Basins basins = terrain::numberBasins(net, grid, geometry, simulated);
  if (basins.list.empty()) stopRun(o.dem + ": no basin holds a cell inside the grid's edge");

  // Upstream area and longest flow path of every cell, headwaters first.
  std::vector<double> upstreamKm2(n, 0.0);
  std::vector<double> pathKm(n, 0.0);
  for (int i : net.order) {
    const int r = i / f.cols;
    upstreamKm2[i] += geometry.area(r);
    const int d = net.down[i];
    if (d < 0) continue;
    upstreamKm2[d] += upstreamKm2[i];
    const int code = flowDir[i];
    const double ns = geometry.northSouth;
    const double ew = geometry.eastWest[r];
    const double step = code == 1 || code == 5 ? ns : code == 3 || code == 7 ? ew : std::hypot(ns, ew);
    pathKm[d] = std::max(pathKm[d], pathKm[i] + step);
  }

  // The basins to simulate.
  std::set<int> listed;
  if (o.outlets.empty() || o.riversGiven) {
    const long long count = o.largest < 0 ? static_cast<long long>(basins.list.size())
                                          : std::min<long long>(o.largest, basins.list.size());
    for (int k = 1; k <= count; ++k) listed.insert(k);
  }
  std::vector<std::string> outletLines;
  for (const OutletRequest& request : o.outlets) {
    const int centre = cellAt(f, request.lat, request.lon);
    if (centre < 0) stopRun("--outlet " + request.text + ": outside the grid (" + f.describe() + ")");
    const int snap = static_cast<int>(o.snap);
    const int best = snapOutlet(f, centre, snap, net.accumulation, basins.number);
    if (best < 0) {
      stopRun("--outlet " + request.text + ": no basin with simulated cells within " + std::to_string(snap) +
              " cells of " + place(f, centre));
    }
    const int number = basins.number[best];
    listed.insert(number);
    outletLines.push_back("outlet " + request.text + ": cell at " + place(f, best) + ", upstream area " +
                          fixed(upstreamKm2[best], 3) + " km2, " + std::to_string(net.accumulation[best]) +
                          " cells, river " + std::to_string(number));
  }

  // Rasters as kinflow reads them.
  std::vector<std::int32_t> riverNum(n, 0);
  std::vector<std::int32_t> flowAcc(n, 0);
  std::vector<std::int32_t> codes(n, 0);
  float lowest = HUGE_VALF;
  for (int i = 0; i < n; ++i) {
    if (grid.hasData(i)) lowest = std::min(lowest, elevation[i]);
  }
  std::vector<float> modDem(n);
  std::vector<int> numbered(basins.list.size() + 1, 0);
  for (int i = 0; i < n; ++i) {
    if (grid.hasData(i)) {
      modDem[i] = elevation[i];
      codes[i] = flowDir[i];
      flowAcc[i] = net.accumulation[i];
      riverNum[i] = basins.number[i];
      ++numbered[riverNum[i]];
    } else {
      modDem[i] = elevationWithoutData(elevation, grid, i, lowest);
    }
  }

  std::vector<RiverRecord> records;
  for (int number : listed) {
    const terrain::Basin& b = basins.list[number - 1];
    RiverRecord rec;
    rec.number = number;
    rec.outletRow = b.outlet / f.cols;
    rec.outletCol = b.outlet % f.cols;
    rec.cells = b.cells;
    rec.numberedCells = numbered[number];
    rec.areaKm2 = b.area;
    rec.lengthKm = pathKm[b.outlet];
    records.push_back(rec);
  }

  RunParameters p;
  p.topoScale = f.topoScale;
  p.nCol = f.cols;
  p.nRow = f.rows;
  p.swLon = static_cast<float>(f.westDeg);
  p.swLat = static_cast<float>(f.southDeg());
  // Placeholders until kinflow-forcing fills them: one forcing cell over the
  // whole grid, hourly, January 2000.
  p.inCol = 1;
  p.inRow = 1;
  p.lonRes = static_cast<float>(f.cols * f.cellDeg);
  p.latRes = static_cast<float>(f.rows * f.cellDeg);
  p.inLon0 = static_cast<float>(f.westDeg + 0.5 * f.cols * f.cellDeg);
  p.inLat0 = static_cast<float>(f.southDeg() + 0.5 * f.rows * f.cellDeg);
  p.inputInterval = 3600;
  p.startYear = 2000;
  p.endYear = 2000;
  p.startMonth = 1;
  p.endMonth = 1;
  // The physics of the bundled example.
  p.timeStep = 600;
  p.spaceSteps = 4;
  p.weight = 0.6;
  p.nSlope = 0.4;
  p.nChannel = 0.03;
  p.areaThreshold = 50;
  p.initRunoff = 0.5;

  // A case prepared again on the same grid keeps what was set since: the
  // forcing values and span kinflow-forcing wrote, the physics values a user
  // tuned. Placeholders there would leave the forcing files misread.
  const fs::path out = o.out;
  bool kept = false;
  {
    RunParameters existing;
    std::string ignored;
    if (fs::exists(out / "param.dat") && readParamFile((out / "param.dat").string(), existing, ignored) &&
        existing.topoScale == p.topoScale && existing.nCol == p.nCol && existing.nRow == p.nRow &&
        existing.swLon == p.swLon && existing.swLat == p.swLat) {
      p = existing;
      kept = true;
    }
  }
  for (const char* sub : {"topoData", "input", "output"}) {
    std::error_code ec;
    fs::create_directories(out / sub, ec);
    if (ec) stopRun((out / sub).string() + ": cannot create (" + ec.message() + ")");
  }
  const fs::path topo = out / "topoData";
  writeRasterFile((topo / "modDem.bin").string(), modDem, f.rows, f.cols);
  writeRasterFile((topo / "flowDir.bin").string(), codes, f.rows, f.cols);
  writeRasterFile((topo / "flowAcc.bin").string(), flowAcc, f.rows, f.cols);
  writeRasterFile((topo / "riverNum.bin").string(), riverNum, f.rows, f.cols);
  writeRiverList((topo / "riverNumList.dat").string(), records);
  writeParamFile((out / "param.dat").string(), p);

  // The summary.
  long long selected = 0;
  std::set<int> levels;
  for (int r = 0; r < f.rows; ++r) {
    for (int c = 0; c < f.cols; ++c) {
      const int i = r * f.cols + c;
      if (flowAcc[i] > 0) levels.insert(flowAcc[i]);
      if (simulated[i] && listed.count(riverNum[i])) ++selected;
    }
  }
  sayLine("case written to " + out.string());
  sayLine("grid: " + std::to_string(f.rows) + " rows x " + std::to_string(f.cols) + " cols, " +
          std::to_string(3 * f.topoScale) + " arc-seconds per cell (topoScale " + std::to_string(f.topoScale) +
          "), south-west corner " + fixed(f.southDeg(), 6) + ", " + fixed(f.westDeg, 6));
  sayLine("cells: " + std::to_string(withData) + " with data, " + std::to_string(n - withData) + " without");
  sayLine("directions: " + directionSource);
  sayLine("basins: " + std::to_string(basins.list.size()) + ", listed: " + std::to_string(listed.size()));
  sayLine("selected cells: " + std::to_string(selected));
  sayLine("levels: " + std::to_string(levels.size()));
  for (const std::string& line : outletLines) sayLine(line);
  const std::size_t shown = std::min<std::size_t>(5, basins.list.size());
  sayLine("largest basins:");
  for (std::size_t k = 0; k < shown; ++k) {
    const terrain::Basin& b = basins.list[k];
    sayLine("  river " + std::to_string(b.number) + ": outlet at " + place(f, b.outlet) + ", " +
            std::to_string(b.cells) + " cells, " + fixed(b.area, 3) + " km2" +
            (listed.count(b.number) ? "" : " (not listed)"));
  }
  if (kept) {
    sayLine("param.dat: same grid as before, its forcing, span and physics values kept");
  } else {
    sayLine("forcing values and span in param.dat are placeholders: run kinflow-forcing next");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(prepare, argc, argv); }
