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
#include <utility>
#include <vector>

#include "forcing.h"
#include "base/console.h"
#include "base/safe_files.h"
#include "config/command_line.h"
#include "config/usage.h"
#include "case/case_settings.h"
#include "case/param_file.h"
#include "terrain.h"

namespace kinflow {

namespace fs = std::filesystem;
using namespace gencase;

namespace {

// parseOptions assigns every field from the parsed command line, and spaceSteps follows a rule of
// its own when --space_steps is not given.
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
  bool classic = false;  // --classic: today's physics, no kinflow.toml
  long long topoScale = 10;
  long long areaThreshold = 50;
  long long streamThreshold = 10;
  std::string select = "all";
  std::string riverCells = "all";
  std::string relief = "tilted";
};

// The line main() says, after the program's name; exit status 1.
[[noreturn]] void fail(const std::string& message) { stopRun(message); }

// A refused command line stops with its reason and a pointer to --help; --help prints the usage
// and exits with status 0 before any check below.
Options parseOptions(int argc, char** argv) {
  CommandLine line;
  try {
    line = readCommandLine(kGencase, "kinflow-gencase", argc, argv);
  } catch (const CommandLineRefusal& refusal) {
    fail(std::string(refusal.what()) + " (see --help)");
  }
  const SettingValues& v = line.values;
  if (v.on("help")) {
    std::fputs(usageText(kGencase).c_str(), stdout);
    std::exit(0);
  }
  // The whole-number options, each into its field (space_steps below).
  static const std::pair<const char*, long long Options::*> kIntegers[] = {
      {"rows", &Options::rows},
      {"cols", &Options::cols},
      {"seed", &Options::seed},
      {"start_year", &Options::startYear},
      {"start_month", &Options::startMonth},
      {"months", &Options::months},
      {"forcing_cell", &Options::forcingCell},
      {"time_step", &Options::timeStep},
      {"topo_scale", &Options::topoScale},
      {"area_threshold", &Options::areaThreshold},
      {"stream_threshold", &Options::streamThreshold},
  };
  Options o;
  // Each pair holds a pointer to member, so one loop reads every whole-number option into its own
  // field.
  for (const auto& [key, field] : kIntegers) o.*field = v.integer(key);
  o.out = v.text("out");
  o.classic = v.on("classic");
  // kinflow.toml's segments, or without it (--classic) those of before.
  o.spaceSteps = v.given("space_steps") ? v.integer("space_steps")
                 : o.classic            ? 4
                                        : kBalancedSpaceSteps;
  o.select = v.text("select");
  o.riverCells = v.text("river_cells");
  o.relief = v.text("relief");

  auto require = [](bool ok, const char* what) {
    if (!ok) fail(what);
  };
  require(!o.out.empty(), "--out DIR is required");
  // The span's last month is counted from year 0: starting at 9999-12 with 2 months gives 120000,
  // which is year 10000 and is refused.
  const long long lastMonthIndex = o.startYear * 12 + (o.startMonth - 1) + (o.months - 1);
  require(lastMonthIndex / 12 <= 9999, "the span must end by year 9999");
  return o;
}

// Lowest byte first whatever the host's byte order, so the files are little-endian on any machine.
void appendLE(std::string& buffer, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8)
    buffer.push_back(static_cast<char>((bits >> shift) & 0xFF));
}
void appendLE(std::string& buffer, float value) {
  std::uint32_t bits;
  // memcpy takes the float's bit pattern as it is, without converting the value.
  std::memcpy(&bits, &value, sizeof bits);
  appendLE(buffer, bits);
}
void appendLE(std::string& buffer, std::int32_t value) {
  // Conversion to unsigned keeps the two's-complement bits, so -1 is written as four 0xFF bytes.
  appendLE(buffer, static_cast<std::uint32_t>(value));
}

// The case is one set of files (base/safe_files.h): each written under a
// temporary name, all renamed once every one is on disk, param.dat its
// descriptor.
OutputSet* gCase = nullptr;

void writeFile(const fs::path& path, const std::string& bytes) {
  // Only queues the bytes in the set. gCase must point at a live OutputSet, which generate sets
  // before the first write, and no file reaches its final name before commit.
  gCase->addWhole(path.string(), bytes);
}

// Rasters are stored southernmost row first; the grids here keep row 0 north.
template <typename T>
void writeRaster(const fs::path& path, const std::vector<T>& grid, int rows, int cols) {
  std::string bytes;
  bytes.reserve(grid.size() * 4);
  // The loop starts at the last row, so the north-first grid is written south row first; each
  // value takes four bytes, so T must be one of the 4-byte types appendLE accepts.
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
  // A whole number gets ".0" appended, so 138 becomes "138.0" and is written as a real.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

int generate(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  const int rows = static_cast<int>(o.rows);
  const int cols = static_cast<int>(o.cols);
  const int k = static_cast<int>(o.forcingCell);
  // Rounded up so that a partial forcing cell covers the remainder: 60 rows at 12 per forcing cell
  // give 5, and 80 columns give (80 + 11) / 12 = 7.
  const int inRow = (rows + k - 1) / k;
  const int inCol = (cols + k - 1) / k;
  const double swLon = 138.0;
  const double swLat = 35.0;
  // A cell is 3 × topoScale arc-seconds: topoScale 10 gives 30 arc-seconds, which is 1/120 degree,
  // and 12 such cells make 0.1 degree.
  const double cellDeg = 3.0 * o.topoScale / 3600.0;
  const double forcingDeg = k * cellDeg;
  const auto seed = static_cast<std::uint64_t>(o.seed);

  const long long firstIndex = o.startYear * 12 + (o.startMonth - 1);
  const long long lastIndex = firstIndex + o.months - 1;
  // Back from the month index: 2000-01 with 14 months gives a last index of 24013, which is year
  // 2001, month 2.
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
    // The error_code overload reports failure in ec instead of throwing, and a directory that
    // already exists is no error.
    fs::create_directories(out / sub, ec);
    if (ec) fail("cannot create " + (out / sub).string() + ": " + ec.message());
  }

  OutputSet set;
  // gCase points into this stack frame, so writeFile may only be called while generate runs.
  gCase = &set;
  writeRaster(out / "topoData" / "modDem.bin", t.dem, rows, cols);
  writeRaster(out / "topoData" / "flowDir.bin", t.flowDir, rows, cols);
  writeRaster(out / "topoData" / "flowAcc.bin", t.flowAcc, rows, cols);
  writeRaster(out / "topoData" / "riverNum.bin", t.riverNum, rows, cols);

  // One record per listed river: number, outlet row and column (row 0 north),
  // basin cells, river cells, 0, basin area km2, longest flow path km.
  std::string list;
  std::set<int> listed;
  // Unselected rivers get no record, and listed keeps the numbers of the listed ones for the
  // counts at the end.
  for (const River& river : t.rivers) {
    if (!river.selected) continue;
    listed.insert(river.number);
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d %d %d 0 %.3f %.3f\n", river.number,
                  river.outlet / cols, river.outlet % cols, river.basinCells, river.riverCells,
                  river.areaKm2, river.lengthKm);
    list += line;
  }
  writeFile(out / "topoData" / "riverNumList.dat", list);

  // The texts are in the order paramFileText takes them. The two reals after the forcing cell size
  // lie half a forcing cell east and north of the south-west corner, which is the first forcing
  // cell's centre. The space steps are the ones chosen in parseOptions.
  const ParamTexts param = {std::to_string(o.topoScale),
                            std::to_string(cols),
                            std::to_string(rows),
                            real(swLon),
                            real(swLat),
                            std::to_string(inCol),
                            std::to_string(inRow),
                            real(forcingDeg),
                            real(forcingDeg),
                            real(swLon + 0.5 * forcingDeg),
                            real(swLat + 0.5 * forcingDeg),
                            "3600",
                            std::to_string(o.startYear),
                            std::to_string(endYear),
                            std::to_string(o.startMonth),
                            std::to_string(endMonth),
                            std::to_string(o.timeStep),
                            std::to_string(o.spaceSteps),
                            "0.6",
                            "0.4",
                            "0.03",
                            std::to_string(o.areaThreshold),
                            "0.5"};

  for (long long index = firstIndex; index <= lastIndex; ++index) {
    const int year = static_cast<int>(index / 12);
    const int month = static_cast<int>(index % 12) + 1;
    // Each month depends only on the seed, year, month and forcing grid, so a month has the same
    // values whatever span it is generated in.
    const std::vector<float> values = monthlyRunoff(seed, year, month, inRow, inCol);
    std::string bytes;
    bytes.reserve(values.size() * 4);
    // Four bytes per value, in monthlyRunoff's order: day, hour, row from the south, column.
    for (float v : values) appendLE(bytes, v);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d_rain.bin", year, month);
    writeFile(out / "input" / name, bytes);
  }
  // With --classic no kinflow.toml is written, and its settings line is not printed below either.
  if (!o.classic) {
    RunParameters p;
    p.spaceSteps = static_cast<int>(o.spaceSteps);
    p.timeStep = static_cast<int>(o.timeStep);
    writeFile(out / kCaseSettingsName, caseSettingsText("kinflow-gencase", p));
  }
  // param.dat is added last, as the set's descriptor, just before commit.
  addParamFile(set, (out / "param.dat").string(), paramFileText(param));
  set.commit();

  // The figures the benchmark needs: cells the sweep advances, and its levels.
  long long routed = 0;
  long long selected = 0;
  std::set<int> levels;
  // levels counts the distinct positive flow accumulations over every cell, borders included.
  // routed counts non-border cells that have a river number, and selected counts those among them
  // that lie on a listed river with positive accumulation.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      if (t.flowAcc[i] > 0) levels.insert(t.flowAcc[i]);
      if (t.isBorder(r, c) || t.riverNum[i] <= 0) continue;
      ++routed;
      if (listed.count(t.riverNum[i]) && t.flowAcc[i] > 0) ++selected;
    }
  }
  // Taken over the whole DEM, border cells included, for the elevation range printed below.
  const auto [lowest, highest] = std::minmax_element(t.dem.begin(), t.dem.end());

  std::cout << "case written to " << out.string() << "\n";
  std::cout << "grid: " << rows << " rows x " << cols << " cols, " << 3 * o.topoScale
            << " arc-seconds per cell, elevation " << *lowest << " to " << *highest << " m\n";
  std::cout << "forcing grid: " << inRow << " rows x " << inCol << " cols, " << k
            << " cells per side\n";
  char span[80];
  std::snprintf(span, sizeof span, "months: %04d-%02d to %04d-%02d (%lld)\n",
                static_cast<int>(o.startYear), static_cast<int>(o.startMonth), endYear, endMonth,
                o.months);
  std::cout << span;
  std::cout << "rivers: " << t.rivers.size() << ", listed: " << listed.size() << "\n";
  std::cout << "routed cells: " << routed << "\n";
  std::cout << "selected cells: " << selected << "\n";
  std::cout << "levels: " << levels.size() << "\n";
  if (!o.classic) {
    RunParameters p;
    p.spaceSteps = static_cast<int>(o.spaceSteps);
    p.timeStep = static_cast<int>(o.timeStep);
    std::cout << caseSettingsLine(p) << "\n";
  }
  return 0;
}

}  // namespace

}  // namespace kinflow

using namespace kinflow;

int main(int argc, char** argv) {
  // Beyond the file-size limit a write then fails and is reported, instead
  // of the signal ending the program with no message.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only a Refusal is caught here; it is printed with the program's name and gives exit status 1.
  try {
    return generate(argc, argv);
  } catch (const Refusal& refusal) {
    // A file that cannot be written: its line, nothing of the case renamed.
    sayLine(std::string("kinflow-gencase: ") + refusal.what());
    return 1;
  }
}
