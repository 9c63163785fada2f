// kinflow-gencase: writes a complete synthetic kinflow case (parameters,
// topography rasters, river list, monthly forcing) into a directory.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "forcing.h"
#include "base/console.h"
#include "base/safe_files.h"
#include "case/param_file.h"
#include "terrain.h"

namespace fs = std::filesystem;
using namespace gencase;

namespace {

struct Options {
  std::string out;
  long long rows = 60;
  long long cols = 80;
  long long seed = 1;
  long long startYear = 2000;
  long long startMonth = 1;
  long long months = 1;
  long long forcingCell = 12;  // 0.1 degree with the default topo scale
  long long timeStep = 600;
  long long spaceSteps = 4;
  long long topoScale = 10;
  long long areaThreshold = 50;
  long long streamThreshold = 10;
  std::string select = "all";
  std::string riverCells = "all";
  std::string relief = "tilted";
};

const char* kUsage =
    "usage: kinflow-gencase --out DIR [options]\n"
    "  --rows N              topography rows (default 60)\n"
    "  --cols N              topography columns (default 80)\n"
    "  --seed S              random seed (default 1)\n"
    "  --start-year Y        first year (default 2000)\n"
    "  --start-month M       first month 1..12 (default 1)\n"
    "  --months K            number of months, may cross year ends (default 1)\n"
    "  --forcing-cell K      topography cells per forcing cell side (default 12)\n"
    "  --time-step S         finite-difference time step, seconds (default 600)\n"
    "  --space-steps N       finite-difference intervals per reach (default 4)\n"
    "  --topo-scale N        cell size in units of 3 arc-seconds (default 10)\n"
    "  --area-threshold N    flowAcc above which a reach is a channel (default 50)\n"
    "  --stream-threshold N  flowAcc above which a cell is a stream (default 10)\n"
    "  --select all|some     list every river or about half of them (default all)\n"
    "  --river-cells all|streams\n"
    "                        number every basin cell or only stream cells (default all)\n"
    "  --relief tilted|dome  one side low, one basin gathering most cells; or every\n"
    "                        border low, basins of mixed sizes all round (default tilted)\n";

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "kinflow-gencase: " << message << "\n";
  std::exit(2);
}

bool parseInteger(const std::string& text, long long& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

Options parseOptions(int argc, char** argv) {
  Options o;
  const std::map<std::string, long long*> integers = {
      {"--rows", &o.rows},
      {"--cols", &o.cols},
      {"--seed", &o.seed},
      {"--start-year", &o.startYear},
      {"--start-month", &o.startMonth},
      {"--months", &o.months},
      {"--forcing-cell", &o.forcingCell},
      {"--time-step", &o.timeStep},
      {"--space-steps", &o.spaceSteps},
      {"--topo-scale", &o.topoScale},
      {"--area-threshold", &o.areaThreshold},
      {"--stream-threshold", &o.streamThreshold},
  };
  const std::map<std::string, std::string*> words = {
      {"--out", &o.out}, {"--select", &o.select}, {"--river-cells", &o.riverCells},
      {"--relief", &o.relief}};

  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    std::string value;
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      fail("missing value for " + name);
    }
    if (auto it = integers.find(name); it != integers.end()) {
      if (!parseInteger(value, *it->second)) fail("not an integer for " + name + ": " + value);
    } else if (auto jt = words.find(name); jt != words.end()) {
      *jt->second = value;
    } else {
      fail("unknown option " + name + "\n" + kUsage);
    }
  }

  auto require = [](bool ok, const char* what) {
    if (!ok) fail(what);
  };
  require(!o.out.empty(), "--out DIR is required");
  require(o.rows >= 3 && o.rows <= 20000, "--rows must be 3..20000");
  require(o.cols >= 3 && o.cols <= 20000, "--cols must be 3..20000");
  require(o.seed >= 0, "--seed must not be negative");
  require(o.startYear >= 0 && o.startYear <= 9999, "--start-year must be 0..9999");
  require(o.startMonth >= 1 && o.startMonth <= 12, "--start-month must be 1..12");
  require(o.months >= 1 && o.months <= 1200, "--months must be 1..1200");
  require(o.forcingCell >= 1, "--forcing-cell must be at least 1");
  require(o.timeStep >= 1, "--time-step must be at least 1");
  require(o.spaceSteps >= 1, "--space-steps must be at least 1");
  require(o.topoScale >= 1 && o.topoScale <= 1200, "--topo-scale must be 1..1200");
  require(o.areaThreshold >= 0, "--area-threshold must not be negative");
  require(o.streamThreshold >= 0, "--stream-threshold must not be negative");
  require(o.select == "all" || o.select == "some", "--select must be all or some");
  require(o.riverCells == "all" || o.riverCells == "streams", "--river-cells must be all or streams");
  require(o.relief == "tilted" || o.relief == "dome", "--relief must be tilted or dome");
  const long long lastMonthIndex = o.startYear * 12 + (o.startMonth - 1) + (o.months - 1);
  require(lastMonthIndex / 12 <= 9999, "the span must end by year 9999");
  return o;
}

void appendLE(std::string& buffer, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<char>((bits >> shift) & 0xFF));
}
void appendLE(std::string& buffer, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  appendLE(buffer, bits);
}
void appendLE(std::string& buffer, std::int32_t value) {
  appendLE(buffer, static_cast<std::uint32_t>(value));
}

// The case is one set of files (base/safe_files.h): each written under a
// temporary name, all renamed once every one is on disk, param.dat its
// descriptor.
OutputSet* gCase = nullptr;

void writeFile(const fs::path& path, const std::string& bytes) { gCase->addWhole(path.string(), bytes); }

// Rasters are stored southernmost row first; the grids here keep row 0 north.
template <typename T>
void writeRaster(const fs::path& path, const std::vector<T>& grid, int rows, int cols) {
  std::string bytes;
  bytes.reserve(grid.size() * 4);
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < cols; ++c) appendLE(bytes, grid[static_cast<std::size_t>(r) * cols + c]);
  }
  writeFile(path, bytes);
}

// Enough digits that the float kinflow reads is the nearest to the intended
// value, without the noise of a full double.
std::string real(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

int generate(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  const int rows = static_cast<int>(o.rows);
  const int cols = static_cast<int>(o.cols);
  const int k = static_cast<int>(o.forcingCell);
  const int inRow = (rows + k - 1) / k;
  const int inCol = (cols + k - 1) / k;
  const double swLon = 138.0;
  const double swLat = 35.0;
  const double cellDeg = 3.0 * o.topoScale / 3600.0;
  const double forcingDeg = k * cellDeg;
  const auto seed = static_cast<std::uint64_t>(o.seed);

  const long long firstIndex = o.startYear * 12 + (o.startMonth - 1);
  const long long lastIndex = firstIndex + o.months - 1;
  const int endYear = static_cast<int>(lastIndex / 12);
  const int endMonth = static_cast<int>(lastIndex % 12) + 1;

  TerrainOptions to;
  to.rows = rows;
  to.cols = cols;
  to.seed = seed;
  to.riverCellsAll = o.riverCells == "all";
  to.dome = o.relief == "dome";
  to.streamThreshold = static_cast<int>(o.streamThreshold);
  to.selectAll = o.select == "all";
  to.swLatDeg = swLat;
  to.cellDeg = cellDeg;
  const Terrain t = makeTerrain(to);

  const fs::path out = o.out;
  std::error_code ec;
  for (const char* sub : {"topoData", "input", "output"}) {
    fs::create_directories(out / sub, ec);
    if (ec) fail("cannot create " + (out / sub).string() + ": " + ec.message());
  }

  OutputSet set;
  gCase = &set;
  writeRaster(out / "topoData" / "modDem.bin", t.dem, rows, cols);
  writeRaster(out / "topoData" / "flowDir.bin", t.flowDir, rows, cols);
  writeRaster(out / "topoData" / "flowAcc.bin", t.flowAcc, rows, cols);
  writeRaster(out / "topoData" / "riverNum.bin", t.riverNum, rows, cols);

  // One record per listed river: number, outlet row and column (row 0 north),
  // basin cells, river cells, 0, basin area km2, longest flow path km.
  std::string list;
  std::set<int> listed;
  for (const River& river : t.rivers) {
    if (!river.selected) continue;
    listed.insert(river.number);
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d %d %d 0 %.3f %.3f\n", river.number, river.outlet / cols,
                  river.outlet % cols, river.basinCells, river.riverCells, river.areaKm2, river.lengthKm);
    list += line;
  }
  writeFile(out / "topoData" / "riverNumList.dat", list);

  const ParamTexts param = {std::to_string(o.topoScale), std::to_string(cols), std::to_string(rows),
                             real(swLon), real(swLat), std::to_string(inCol), std::to_string(inRow),
                             real(forcingDeg), real(forcingDeg), real(swLon + 0.5 * forcingDeg),
                             real(swLat + 0.5 * forcingDeg), "3600", std::to_string(o.startYear),
                             std::to_string(endYear), std::to_string(o.startMonth), std::to_string(endMonth),
                             std::to_string(o.timeStep), std::to_string(o.spaceSteps), "0.6", "0.4", "0.03",
                             std::to_string(o.areaThreshold), "0.5"};

  for (long long index = firstIndex; index <= lastIndex; ++index) {
    const int year = static_cast<int>(index / 12);
    const int month = static_cast<int>(index % 12) + 1;
    const std::vector<float> values = monthlyRunoff(seed, year, month, inRow, inCol);
    std::string bytes;
    bytes.reserve(values.size() * 4);
    for (float v : values) appendLE(bytes, v);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d_rain.bin", year, month);
    writeFile(out / "input" / name, bytes);
  }
  addParamFile(set, (out / "param.dat").string(), paramFileText(param));
  set.commit();

  // The figures the benchmark needs: cells the sweep advances, and its levels.
  long long routed = 0;
  long long selected = 0;
  std::set<int> levels;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      if (t.flowAcc[i] > 0) levels.insert(t.flowAcc[i]);
      if (t.isBorder(r, c) || t.riverNum[i] <= 0) continue;
      ++routed;
      if (listed.count(t.riverNum[i]) && t.flowAcc[i] > 0) ++selected;
    }
  }
  const auto [lowest, highest] = std::minmax_element(t.dem.begin(), t.dem.end());

  std::cout << "case written to " << out.string() << "\n";
  std::cout << "grid: " << rows << " rows x " << cols << " cols, " << 3 * o.topoScale
            << " arc-seconds per cell, elevation " << *lowest << " to " << *highest << " m\n";
  std::cout << "forcing grid: " << inRow << " rows x " << inCol << " cols, " << k << " cells per side\n";
  char span[80];
  std::snprintf(span, sizeof span, "months: %04d-%02d to %04d-%02d (%lld)\n", static_cast<int>(o.startYear),
                static_cast<int>(o.startMonth), endYear, endMonth, o.months);
  std::cout << span;
  std::cout << "rivers: " << t.rivers.size() << ", listed: " << listed.size() << "\n";
  std::cout << "routed cells: " << routed << "\n";
  std::cout << "selected cells: " << selected << "\n";
  std::cout << "levels: " << levels.size() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Beyond the file-size limit a write then fails and is reported, instead
  // of the signal ending the program with no message.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return generate(argc, argv);
  } catch (const Refusal& refusal) {
    // A file that cannot be written: its line, nothing of the case renamed.
    std::cerr << "kinflow-gencase: " << refusal.what() << "\n";
    return 1;
  }
}
